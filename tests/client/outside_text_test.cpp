// Text that comes from the network, a file or the user is shown as it is
// written: a label, tooltip or list never reads it as markup, and so never
// loads what markup names (a local picture, a FIFO, a device).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <atomic>
#include <thread>

#include "client/avatar_window.h"
#include "client/chat_page.h"
#include "client/client_window.h"
#include "client/room_state.h"
#include "platform/gbk_text.h"
#include "platform/message_box.h"
#include "server/server_window.h"
#include "tests/client/client_fixture.h"
#include "tests/client/room_fixture.h"
#include "tests/support/open_watch.h"

namespace vinylo::client {
namespace {

using testing::kDeadlineMs;
using testing::TestClient;
using vinylo::testing::OpenWatch;

// What a tooltip shows: Qt takes a tip that looks like markup for markup.
QString ShownTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Every label of `window` shows its text as plain text.
void ExpectPlainLabels(const QWidget& window) {
    const auto labels = window.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText)
            << window.metaObject()->className() << " " << label->objectName().toStdString();
    }
}

// A FIFO in a folder of the test's: a reader that opens it would wait for a
// writer, so a thread stands ready as the writer of every open, notes it and
// ends it at once (the reader sees the end of the file).
class WatchedFifo {
public:
    explicit WatchedFifo(const QString& path) : path_(QFile::encodeName(path)) {
        EXPECT_EQ(::mkfifo(path_.constData(), 0600), 0);
        writer_ = std::thread([this] {
            while (!ending_) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_CLOEXEC);
                if (!ending_)
                    opened_ = true;
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    ~WatchedFifo() {
        ending_ = true;
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0)
            ::close(fd);
    }
    bool opened() const { return opened_; }

private:
    QByteArray path_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> opened_{false};
    std::thread writer_;
};

class OutsideTextTest : public testing::RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        ASSERT_TRUE(folder_.isValid());
        picture_ = folder_.filePath(QStringLiteral("picture.png"));
        QFile file(picture_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testing::PngOf(Qt::red));
    }

    // The operator publishes `text`; every client has it.
    void Announce(const QString& text) {
        server_->announcementEdit()->setPlainText(text);
        QTest::mouseClick(server_->updateAnnouncementButton(), Qt::LeftButton);
        for (const auto& client : clients_) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return client->instance->room().announcement() == text; }, kDeadlineMs));
        }
    }

    QTemporaryDir folder_;
    QString picture_;
};

TEST_F(OutsideTextTest, AnAnnouncementNamingAPictureAFifoOrADeviceIsOnlyText) {
    TestClient& client = Join(QStringLiteral("小明"));
    QLabel& label = *client.chat().announcementLabel();
    OpenWatch watch(folder_.path());
    WatchedFifo fifo(folder_.filePath(QStringLiteral("fifo")));

    const QString bold = QStringLiteral("<b>粗</b>");
    const QStringList announcements{
        bold,
        QStringLiteral("<img src=\"%1\">").arg(picture_),
        QStringLiteral("<img src=\"%1\">").arg(folder_.filePath(QStringLiteral("fifo"))),
        QStringLiteral("<img src=\"/dev/zero\">"),
    };
    for (const QString& text : announcements) {
        SCOPED_TRACE(text.toStdString());
        Announce(text);
        EXPECT_EQ(label.text(), text);
        // Laid out and painted as a person would see it.
        label.repaint();
        EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(text));
    }
    // A later message still comes: nothing above held up the client.
    Announce(QStringLiteral("今晚八点开唱"));
    EXPECT_EQ(watch.Events(), 0) << "the client opened the picture";
    EXPECT_FALSE(fifo.opened()) << "the client opened the FIFO";
}

TEST_F(OutsideTextTest, NamesTitlesAndEntriesShowTheirTagsLiterally) {
    const QString name = QStringLiteral("<b>粗</b><img src=\"x.png\">");
    TestClient& client = Join(name);
    ClientWindow& window = client.instance->window();
    EXPECT_EQ(window.nicknameLabel()->text(), name);
    ExpectPlainLabels(window);
    ExpectPlainLabels(*server_);
    AvatarWindow avatar(&window);
    ExpectPlainLabels(avatar);

    // The online list's tooltip on both sides: the entry after a chat line
    // under the name.
    client.Type(QStringLiteral("你好"));
    client.PressEnter();
    const QString entry = QStringLiteral("<%1>").arg(name);
    const QAbstractItemModel& clientUsers = client.instance->room().onlineUsers();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return clientUsers.data(clientUsers.index(0, 0)).toString().startsWith(entry); },
        kDeadlineMs));
    const QString shown = clientUsers.data(clientUsers.index(0, 0)).toString();
    EXPECT_EQ(ShownTip(clientUsers.data(clientUsers.index(0, 0), Qt::ToolTipRole).toString()),
              shown);

    // The server's now-playing line and its tooltip name the song as sent.
    server::QueuedSong song{.requester = testing::Gbk("<i>我</i>"),
                            .title = testing::Gbk("<b>晴天</b>"),
                            .url = "http://127.0.0.1:9/a.mp3"};
    room_->queue().AddToQueue(song);
    room_->queue().StartNextSong();
    const QLabel& nowPlaying = *server_->nowPlayingLabel();
    EXPECT_EQ(nowPlaying.textFormat(), Qt::PlainText);
    EXPECT_TRUE(nowPlaying.text().contains(QStringLiteral("<i>我</i>")));
    EXPECT_TRUE(ShownTip(nowPlaying.toolTip()).contains(QStringLiteral("《<b>晴天</b>》")))
        << nowPlaying.toolTip().toStdString();
}

// The real box (tests otherwise record boxes instead of showing them).
TEST(OutsideTextBoxTest, AMessageBoxShowsItsTextAsPlainText) {
    platform::SetMessageBoxHandler({});
    const QString text = QStringLiteral("点播歌曲《<b>晴天</b>》失败！");
    platform::ShowMessageBox(nullptr, text);
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(widget))
            box = found;
    }
    vinylo::testing::MessageBoxRecorder::Install();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
    box->close();
}

using OutsideTextAtStartTest = test::ClientFixture;

// The announcement is kept in e.ini: a value naming a local file never
// stops the next start, and the file is never read.
TEST_F(OutsideTextAtStartTest, AStoredAnnouncementNamingAFileOrDeviceStartsTheClient) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::PngOf(Qt::red));
    file.close();
    const QString fifoPath = folder.filePath(QStringLiteral("fifo"));
    OpenWatch watch(folder.path());
    WatchedFifo fifo(fifoPath);

    size_t exits = 0;
    for (const QString& target : {picture, fifoPath, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(target.toStdString());
        const QString announcement = QStringLiteral("<img src=\"%1\">").arg(target);
        WriteSettingsFile(QStringLiteral("[Wind]\n公告=%1\n").arg(announcement).toStdString());
        auto client = Started();
        QLabel& label = *client->window().chatPage()->announcementLabel();
        EXPECT_EQ(label.text(), announcement);
        label.repaint();
        EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(announcement));
        QTest::mouseClick(test::Control<QAbstractButton>(*client, u"关闭按钮2"), Qt::LeftButton);
        ASSERT_TRUE(WaitForExit(++exits));
        EXPECT_TRUE(SettingsBytes().contains(platform::ToGbkBytes(announcement)));
    }
    EXPECT_EQ(watch.Events(), 0) << "the client opened the picture";
    EXPECT_FALSE(fifo.opened()) << "the client opened the FIFO";
}

}  // namespace
}  // namespace vinylo::client
