// The tray's balloons through the desktop's notification service, and the
// icon coming back with its tray host, on a private D-Bus session bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QPixmap>
#include <QTest>
#include <memory>

#include "platform/system_tray_icon.h"
#include "tests/platform/fake_notification_service.h"
#include "tests/support/private_session_bus.h"

namespace vinylo::platform {
namespace {

using testing::FakeNotificationService;
using testing::PrivateSessionBus;
using BalloonIcon = TrayIcon::BalloonIcon;

// Generous upper bound for the asynchronous D-Bus round trips these tests wait for.
constexpr int kDeadlineMs = 20000;

// Each test runs on its own session bus. The fake notification service is created in SetUp but not
// started; MakeTray or the test starts it, so a test can run before the service exists.
class TrayNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.IsRunning()) {
            // With no private bus nothing here can run, so the test is skipped with the bus's
            // error rather than failed.
            GTEST_SKIP() << bus_.error().toStdString();
        }
        service_ = std::make_unique<FakeNotificationService>(
            bus_.address(), QStringList{QStringLiteral("body"), QStringLiteral("body-markup")});
    }

    void TearDown() override {
        // The tray goes first since it holds a bus connection and may call the service; only then
        // go the service and the named connections.
        tray_.reset();
        service_.reset();
        for (const QString& name : connections_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    QDBusConnection Connect() {
        // Unique names such as "tray-test-0" and "tray-test-1": Qt hands back an existing
        // connection for a name already in use, so each tray needs a new name.
        connections_.push_back(QStringLiteral("tray-test-%1").arg(connections_.size()));
        return QDBusConnection::connectToBus(bus_.address(), connections_.back());
    }

    // The tray under test, and (by default) a running notification service
    // it has found.
    void MakeTray(bool withService = true) {
        if (withService) {
            // An ASSERT inside this void helper returns only from MakeTray; callers go on even
            // after the assertion fails.
            ASSERT_TRUE(service_->Start());
        }
        tray_ = std::make_unique<SystemTrayIcon>(SystemTrayIcon::Options{
            .bus = Connect(),
            .trayAvailable = [this] { return trayHostPresent_; },
        });
        tray_->Add(QStringLiteral("Vinylo软件"));
        if (withService) {
            // The tray finds the service asynchronously; balloons sent before this would not go to
            // the service.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return tray_->desktopNotificationsReady(); }, kDeadlineMs));
        }
    }

    bool WaitForCalls(size_t count) {
        // Counts every recorded call of any method, so Notify and CloseNotification both count.
        return QTest::qWaitFor([&] { return service_->calls().size() >= count; }, kDeadlineMs);
    }

    PrivateSessionBus bus_;
    std::unique_ptr<FakeNotificationService> service_;
    std::unique_ptr<SystemTrayIcon> tray_;
    std::vector<QString> connections_;
    // Starts with no tray host, so the icon is hidden until a test says otherwise.
    bool trayHostPresent_ = false;
};

TEST_F(TrayNotificationsTest, BalloonsReplaceEachOtherAndGoWhenTheirTimeRunsOut) {
    MakeTray();
    tray_->ShowBalloon(QStringLiteral("播放歌曲通知！"), QStringLiteral("第一首"),
                       BalloonIcon::Information, 5000);
    ASSERT_TRUE(WaitForCalls(1));
    tray_->ShowBalloon(QStringLiteral("歌曲剩余不足！"), QStringLiteral("第二首"),
                       BalloonIcon::Warning, 300);
    EXPECT_EQ(tray_->lastNotice().surface, TrayIcon::Surface::DesktopNotification);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray_->lastNotice().showing; }, kDeadlineMs));
    // Three calls: two Notify and the CloseNotification the tray sends when the second balloon's
    // time runs out.
    ASSERT_TRUE(WaitForCalls(3));

    const auto notifies = service_->CallsOf(QStringLiteral("Notify"));
    ASSERT_EQ(notifies.size(), 2u);
    EXPECT_EQ(notifies[0].summary, QStringLiteral("播放歌曲通知！"));
    EXPECT_EQ(notifies[0].body, QStringLiteral("第一首"));
    EXPECT_EQ(notifies[0].appIcon, QStringLiteral("dialog-information"));
    // Zero means a new notice; a nonzero id asks the service to replace that notice.
    EXPECT_EQ(notifies[0].replacesId, 0u);
    EXPECT_EQ(notifies[0].expireTimeout, 5000);
    // The second reuses the id the service gave the first, so it replaces the first instead of
    // showing beside it.
    EXPECT_EQ(notifies[1].replacesId, notifies[0].id);
    EXPECT_EQ(notifies[1].appIcon, QStringLiteral("dialog-warning"));
    EXPECT_EQ(notifies[1].urgency, 1);
    const auto closes = service_->CallsOf(QStringLiteral("CloseNotification"));
    ASSERT_EQ(closes.size(), 1u);
    // The close uses the first notice's id, since a replacing notice keeps the id it replaced.
    EXPECT_EQ(closes[0].id, notifies[0].id);
}

TEST_F(TrayNotificationsTest, QuickBalloonsStillReplaceEachOther) {
    MakeTray();
    // Sent before the service has answered the first: without its id the
    // others would stand beside it.
    for (const char* text : {"one", "two", "three"}) {
        tray_->ShowBalloon(QStringLiteral("t"), QString::fromUtf8(text), BalloonIcon::None, 5000);
    }
    // The condition waits only for the last text, so the tray may drop middle balloons; the loop
    // checks whatever Notify calls did arrive.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto notifies = service_->CallsOf(QStringLiteral("Notify"));
            return !notifies.empty() && notifies.back().body == QStringLiteral("three");
        },
        kDeadlineMs));
    const auto notifies = service_->CallsOf(QStringLiteral("Notify"));
    for (size_t i = 1; i < notifies.size(); ++i) {
        // Every later call names the first id, so balloons sent while the first reply was pending
        // were held until the id was known.
        EXPECT_EQ(notifies[i].replacesId, notifies[0].id) << i;
    }
    tray_->Remove();
    // One call more than the Notify calls, and it must be the close that Remove triggers.
    ASSERT_TRUE(WaitForCalls(notifies.size() + 1));
    EXPECT_EQ(service_->calls().back().method, QStringLiteral("CloseNotification"));
}

TEST_F(TrayNotificationsTest, TheTextStaysPlainWhereTheServiceReadsMarkup) {
    const QString text = QStringLiteral("<a href=\"http://127.0.0.1/\">歌</a> & <img src=x>");
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup ? "markup" : "plain");
        // Rebuilds the fixture so that each pass has a fresh tray, connection and service with the
        // capabilities chosen for it.
        TearDown();
        service_ = std::make_unique<FakeNotificationService>(
            bus_.address(), markup ? QStringList{QStringLiteral("body-markup")} : QStringList{});
        MakeTray();
        tray_->ShowBalloon(QStringLiteral("t"), text, BalloonIcon::Information, 5000);
        ASSERT_TRUE(WaitForCalls(1));
        // A service that reads markup gets the text HTML-escaped so its tags and ampersand show as
        // text; a plain service gets the text unchanged.
        EXPECT_EQ(service_->calls()[0].body, markup ? text.toHtmlEscaped() : text);
        // The escaping is applied only to what is sent; the stored notice keeps the original text.
        EXPECT_EQ(tray_->lastNotice().text, text);
    }
}

TEST_F(TrayNotificationsTest, AServiceThatStartsLaterIsUsedOnceItIsThere) {
    // The tray is built before any service is running, so its first balloon has no surface.
    MakeTray(/*withService=*/false);
    tray_->ShowBalloon(QStringLiteral("t"), QStringLiteral("early"), BalloonIcon::None, 5000);
    EXPECT_EQ(tray_->lastNotice().surface, TrayIcon::Surface::Nowhere);

    ASSERT_TRUE(service_->Start());
    // The tray notices the service appearing on the bus without being created again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray_->desktopNotificationsReady(); }, kDeadlineMs));
    tray_->ShowBalloon(QStringLiteral("t"), QStringLiteral("late"), BalloonIcon::None, 5000);
    ASSERT_TRUE(WaitForCalls(1));
    // The early balloon is not sent again: the first call the service sees is the late one.
    EXPECT_EQ(service_->calls()[0].body, QStringLiteral("late"));
    EXPECT_EQ(tray_->lastNotice().surface, TrayIcon::Surface::DesktopNotification);
}

TEST_F(TrayNotificationsTest, ARestartedServiceStartsAfreshAndItsOldNoticeIsGone) {
    MakeTray();
    // A long 60000 ms makes sure the notice ends because the service stops and not because its
    // time ran out.
    tray_->ShowBalloon(QStringLiteral("t"), QStringLiteral("before"), BalloonIcon::None, 60000);
    ASSERT_TRUE(WaitForCalls(1));

    service_->Stop();
    // The tray treats the service vanishing from the bus as the end of its notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray_->lastNotice().showing; }, kDeadlineMs));
    ASSERT_TRUE(service_->Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray_->desktopNotificationsReady(); }, kDeadlineMs));
    tray_->ShowBalloon(QStringLiteral("t"), QStringLiteral("after"), BalloonIcon::None, 60000);
    ASSERT_TRUE(WaitForCalls(2));
    // The old id means nothing to the new service.
    EXPECT_EQ(service_->calls()[1].replacesId, 0u);
    EXPECT_EQ(service_->calls()[1].body, QStringLiteral("after"));
}

TEST_F(TrayNotificationsTest, ANoticeTheUserClosesIsNoLongerShowing) {
    MakeTray();
    tray_->ShowBalloon(QStringLiteral("t"), QStringLiteral("x"), BalloonIcon::None, 60000);
    ASSERT_TRUE(WaitForCalls(1));
    // Dismiss plays the user closing the notice through the service, using the id the tray was
    // given.
    service_->Dismiss(service_->calls()[0].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray_->lastNotice().showing; }, kDeadlineMs));
    // Closing clears only the showing flag; the notice's text stays readable.
    EXPECT_EQ(tray_->lastNotice().text, QStringLiteral("x"));
}

TEST_F(TrayNotificationsTest, TheIconComesUpWhenATrayHostAppearsAndAgainAfterItRestarts) {
    MakeTray(/*withService=*/false);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    tray_->SetIcon(QIcon(red));
    EXPECT_FALSE(tray_->IsShown());
    const auto shownIsRed = [&] {
        return tray_->icon().pixmap(16, 16).toImage().pixel(8, 8) == qRgb(255, 0, 0);
    };

    // The flag is set before the watcher name is registered, so the tray's check already says true
    // when it reacts to the name.
    const auto startHost = [&](const QString& connection) {
        trayHostPresent_ = true;
        QDBusConnection host = QDBusConnection::connectToBus(bus_.address(), connection);
        connections_.push_back(connection);
        // The tray watches for the status-notifier watcher name; registering it on a second
        // connection acts as a tray host starting. An ASSERT here leaves only this lambda.
        ASSERT_TRUE(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    };
    startHost(QStringLiteral("tray-host-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray_->IsShown(); }, kDeadlineMs));
    EXPECT_EQ(tray_->tip(), QStringLiteral("Vinylo软件"));
    EXPECT_TRUE(shownIsRed());

    trayHostPresent_ = false;
    // Closing the host's connection drops the name from the bus, which the tray treats as the host
    // going away.
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-host-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray_->IsShown(); }, kDeadlineMs));
    startHost(QStringLiteral("tray-host-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray_->IsShown(); }, kDeadlineMs));
    // After the host restarts, the tray shows again with the tip and picture it kept.
    EXPECT_EQ(tray_->tip(), QStringLiteral("Vinylo软件"));
    EXPECT_TRUE(shownIsRed());
}

}  // namespace
}  // namespace vinylo::platform
