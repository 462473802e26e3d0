#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "client/client_instance.h"
#include "client/client_settings.h"
#include "client/config_location.h"
#include "client/settings_file.h"
#include "platform/fake_tray_icon.h"
#include "platform/ini_profile.h"
#include "protocol/gbk.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/wire_listener.h"

namespace vinylo::client::test {

inline constexpr int kDeadlineMs = 20000;

// Clients started on a temporary settings folder, each with a recording tray
// and a browser that only writes down what it was asked to open.
class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        testing::MessageBoxRecorder::Clear();
    }

    std::unique_ptr<ClientInstance> Make(ClientInstance::Options options = {}) {
        if (!options.configDir)
            options.configDir = dir_.path();
        options.trayAvailable = false;
        options.makeTray = [this] {
            auto tray = std::make_unique<platform::FakeTrayIcon>();
            tray_ = tray.get();
            return tray;
        };
        options.openUrl = [this](const QUrl& url) { opened_.push_back(url); };
        auto client = std::make_unique<ClientInstance>(std::move(options));
        QObject::connect(client.get(), &ClientInstance::finished,
                         [this](int code) { exitCodes_.push_back(code); });
        return client;
    }

    // Made and started: its files read, its window shown.
    std::unique_ptr<ClientInstance> Started(ClientInstance::Options options = {}) {
        auto client = Make(std::move(options));
        client->Start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->isStarted(); }, kDeadlineMs));
        return client;
    }

    bool WaitForExit(size_t exits = 1) {
        return QTest::qWaitFor([&] { return exitCodes_.size() >= exits; }, kDeadlineMs);
    }

    ConfigLocation location() const { return ConfigLocation(dir_.path()); }

    // e.ini as the Windows program wrote it: GBK, CR LF; `utf8` uses "\n".
    void WriteSettingsFile(const std::string& utf8) { WriteGbk(location().settingsPath(), utf8); }

    static void WriteGbk(const QString& path, const std::string& utf8) {
        std::string text;
        for (char c : utf8) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string gbk = protocol::Utf8ToGbk(text);
        file.write(gbk.data(), static_cast<qint64>(gbk.size()));
    }

    QByteArray SettingsBytes() const {
        QFile file(location().settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A key of e.ini as it is on the disk now.
    QString Stored(const char16_t* key) const {
        return platform::IniProfile::Load(location().settingsPath())
            .ReadString(QString::fromUtf16(SettingsFile::kSection), QString::fromUtf16(key));
    }

    QTemporaryDir dir_;
    platform::FakeTrayIcon* tray_ = nullptr;
    std::vector<QUrl> opened_;
    std::vector<int> exitCodes_;
};

// The next connection to `listener`, taken while the client's event loop
// runs (the client connects from it).
inline std::unique_ptr<testing::WireClient> AcceptWhileRunning(testing::WireListener& listener) {
    std::unique_ptr<testing::WireClient> peer;
    const bool accepted = QTest::qWaitFor(
        [&] {
            peer = listener.Accept(std::chrono::milliseconds(5));
            return peer != nullptr;
        },
        kDeadlineMs);
    EXPECT_TRUE(accepted) << "the client did not connect";
    return peer;
}

// Text typed through an input method, as Chinese is typed.
inline void TypeText(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// A control of the client's window by its designed name.
template <typename Widget>
Widget* Control(const ClientInstance& client, const char16_t* name) {
    auto* widget = client.window().findChild<Widget*>(QString::fromUtf16(name));
    EXPECT_NE(widget, nullptr) << QString::fromUtf16(name).toStdString();
    return widget;
}

}  // namespace vinylo::client::test
