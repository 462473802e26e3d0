// The operator's commands over real loopback clients: the operator's chat
// line and the announcement, the log, and kicking, muting and unmuting.
#include "server/operator_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "protocol/client_messages.h"
#include "tests/server/server_fixture.h"
#include "ui/list_view.h"

namespace vinylo::server {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::WireClient;
using Column = OnlineUsersModel::Column;

// The log as (text, colour) per line, the empty first line left out.
std::vector<std::pair<std::string, QColor>> LogLines(QTextEdit& log) {
    // Same reading as in the registry tests: each block's colour is taken from its first fragment.
    std::vector<std::pair<std::string, QColor>> lines;
    for (QTextBlock b = log.document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty())
            continue;
        lines.emplace_back(b.text().toStdString(),
                           b.begin().fragment().charFormat().foreground().color());
    }
    return lines;
}

// The catalogue's operator picture on this machine, where the server found none given.
const std::string kAvatar =
    OperatorCommands::DefaultCatalogUrl().toStdString() + "/avatars/operator.png";

// The clock is fixed at 9:05:07, which the log header writes as "9:5:7:". The window is shown and
// made active so that the focus checks can pass.
class OperatorCommandsTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        window_->operatorCommands().SetClock([] { return QTime(9, 5, 7); });
        window_->show();
        window_->activateWindow();  // focus is only given inside the active window
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    QTextEdit& Input() const { return *window_->operatorInput(); }
    QTextEdit& Log() const { return *window_->chatLogEdit(); }

    // Every client receives exactly `message` next.
    void ExpectEveryoneGets(std::vector<size_t>& seen, const std::string& message) {
        for (size_t i = 0; i < clients_.size(); ++i) {
            WireClient& client = *clients_[i];
            ASSERT_TRUE(QTest::qWaitFor([&] { return Count(client) > seen[i]; }, kDeadlineMs));
            EXPECT_EQ(Texts(client)[seen[i]], message) << "client " << i;
            ++seen[i];
        }
    }

    // Right-click on the user's row, as the operator opens 踢人 on it.
    void SelectUser(int row) {
        ui::ListView& users = *window_->onlineUsers();
        const QRect rect = users.visualRect(Users().index(row, 0));
        // The press lands 20 pixels in at the row's vertical centre, then the menu it opened is
        // hidden so the actions can be triggered directly.
        QTest::mousePress(users.viewport(), Qt::RightButton, {}, QPoint(20, rect.center().y()));
        ASSERT_EQ(users.SelectedRow(), row);
        window_->kickMenu()->hide();
    }

    // A ChatText from the client, as its own client lays it out.
    void Say(WireClient& client, const char* nickname, const char* text) {
        ASSERT_TRUE(SendRead(client, ChatText(Gbk(nickname), Gbk(text))));
    }
};

TEST_F(OperatorCommandsTest, TheOperatorsLineReachesEveryoneExactlyAndIsLoggedUnderARedHeader) {
    Join();
    Join();
    std::vector<size_t> seen = Seen();
    // Sent exactly as typed, the protocol's markers included.
    const QString text = QStringLiteral("今晚八点开唱 cjbjk bq");
    Input().insertPlainText(text);  // typed through an input method
    QTest::mouseClick(window_->sendMessageButton(), Qt::LeftButton);

    ExpectEveryoneGets(seen, kAvatar + "ouu" + Gbk("管理员") + "<127.0.0.1:800>" +
                                 Gbk("今晚八点开唱 cjbjk bq") + "|||3");
    ExpectNothingMore(seen);  // no NameChanged for the operator
    // The header, with the time appended, is red and the body black.
    EXPECT_THAT(LogLines(Log()), ElementsAre(std::pair{std::string("管理员<127.0.0.1:800>9:5:7:"),
                                                       QColor(255, 0, 0)},
                                             std::pair{text.toStdString(), QColor(0, 0, 0)}));
    EXPECT_EQ(Input().toPlainText(), QString());
    EXPECT_TRUE(Input().hasFocus());

    // Under another name, by the Enter key: no line break is left behind.
    window_->operatorNameEdit()->setPlainText(QStringLiteral("DJ"));
    QTest::keyClicks(&Input(), QStringLiteral("hi"));
    // Return sends the line and leaves no line break: the input is empty with the cursor at 0.
    QTest::keyClick(&Input(), Qt::Key_Return);
    ExpectEveryoneGets(seen, kAvatar + "ouuDJ<127.0.0.1:800>hi|||3");
    EXPECT_EQ(Input().toPlainText(), QString());
    EXPECT_EQ(Input().textCursor().position(), 0);
    EXPECT_EQ(LogLines(Log()).at(2).first, "DJ<127.0.0.1:800>9:5:7:");
}

TEST_F(OperatorCommandsTest, AnEmptyInputSendsNothingAndOnlyTakesTheFocus) {
    Join();
    const std::vector<size_t> seen = Seen();
    // Focus is moved away first, so that the click is what brings it back.
    window_->announcementEdit()->setFocus();
    QTest::mouseClick(window_->sendMessageButton(), Qt::LeftButton);
    EXPECT_TRUE(Input().hasFocus());
    QTest::keyClick(&Input(), Qt::Key_Enter);
    EXPECT_EQ(Input().toPlainText(), QString());
    ExpectNothingMore(seen);
    EXPECT_THAT(LogLines(Log()), IsEmpty());
}

TEST_F(OperatorCommandsTest, TheAnnouncementGoesToEveryoneAndTheLogCanBeCleared) {
    // With nobody connected a line only reaches the log.
    Input().insertPlainText(QStringLiteral("有人吗"));
    QTest::mouseClick(window_->sendMessageButton(), Qt::LeftButton);
    QTest::mouseClick(window_->updateAnnouncementButton(), Qt::LeftButton);
    // With no clients connected, sending a line and the announcement only adds the two log lines
    // of the operator's line.
    EXPECT_EQ(LogLines(Log()).size(), 2u);

    Join();
    Join();
    std::vector<size_t> seen = Seen();
    QTest::mouseClick(window_->updateAnnouncementButton(), Qt::LeftButton);
    // The first announcement is the edit's starting text, sent with code 4.
    ExpectEveryoneGets(seen, Gbk("软件使用请看说明书！") + "|||4");
    window_->announcementEdit()->setPlainText(QStringLiteral("周五点歌夜"));
    QTest::mouseClick(window_->updateAnnouncementButton(), Qt::LeftButton);
    ExpectEveryoneGets(seen, Gbk("周五点歌夜") + "|||4");

    QTest::mouseClick(window_->clearChatButton(), Qt::LeftButton);
    EXPECT_EQ(Log().toPlainText(), QString());
    ExpectNothingMore(seen);
}

TEST_F(OperatorCommandsTest, AMutedUsersChatAndPicturesAreNotRelayedUntilUnmuted) {
    WireClient& muted = Join();
    WireClient& other = Join();
    std::vector<size_t> seen = Seen();

    SelectUser(0);
    window_->muteAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(muted) > seen[0]; }, kDeadlineMs));
    // The muted client alone is told, with code 8, and only its row's state changes.
    EXPECT_EQ(Texts(muted)[seen[0]], Gbk("禁言") + "|||8");
    ++seen[0];
    EXPECT_EQ(Cell(0, Column::kStateColumn), QStringLiteral("禁言"));
    EXPECT_EQ(Cell(1, Column::kStateColumn), QStringLiteral("正常"));

    Say(muted, "小明", "我还能说话吗");
    ASSERT_TRUE(
        SendRead(muted, protocol::BuildPictureShare({"http://127.0.0.1:9/p.png",
                                                     "http://127.0.0.1:9/a.png", Gbk("小明")})));
    // Requests still count (a song plays, so this one waits in the queue).
    player_.play(QStringLiteral("http://127.0.0.1:9/playing.mp3"));
    ASSERT_TRUE(
        SendRead(muted, protocol::BuildSongRequest({"http://127.0.0.1:9/c.jpg", Gbk("小明"),
                                                    "http://127.0.0.1:9/s.mp3", Gbk("晴天"), ""})));
    EXPECT_EQ(room_->songs().SongCount(), 1);
    // The chat and the picture share reached nobody, the log stays empty and the row keeps its
    // name.
    ExpectNothingMore(seen);
    EXPECT_THAT(LogLines(Log()), IsEmpty());
    EXPECT_EQ(Cell(0, Column::kUserColumn), QStringLiteral("用户1")) << "not renamed either";

    // Another user is not affected.
    Say(other, "阿杰", "我可以");
    ExpectEveryoneGets(
        seen, "http://127.0.0.1/a.pngouu" + Gbk("阿杰") + "<127.0.0.1>" + Gbk("我可以") + "|||3");

    SelectUser(0);
    window_->unmuteAction()->trigger();
    // The NameChanged of 阿杰's line and the lifted mute, which passes the
    // notice if it still waits, then nothing more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(muted) > seen[0] + 1; }, kDeadlineMs));
    ExpectNothingMore({seen[0] + 2});
    const std::vector<std::string> texts = Texts(muted);
    EXPECT_THAT(std::vector(texts.end() - 2, texts.end()),
                UnorderedElementsAre(Gbk("解禁") + "|||9",
                                     "<" + Gbk("用户2") + ">" + other.Address() + "||<" +
                                         Gbk("阿杰") + ">" + other.Address() + "|||6"));
    EXPECT_EQ(Cell(0, Column::kStateColumn), QStringLiteral("正常"));
    // The counts are taken again, because the muted client has read past seen[0].
    seen = Seen();
    Say(muted, "小明", "谢谢");
    ExpectEveryoneGets(
        seen, "http://127.0.0.1/a.pngouu" + Gbk("小明") + "<127.0.0.1>" + Gbk("谢谢") + "|||3");
}

TEST_F(OperatorCommandsTest, AMutedUserWhoReconnectsGetsAFreshRow) {
    WireClient& first = Join();
    Join();
    SelectUser(0);
    window_->muteAction()->trigger();
    ASSERT_EQ(Cell(0, Column::kStateColumn), QStringLiteral("禁言"));
    first.Close();
    // The mute belongs to the row, which goes when the connection closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 1; }, kDeadlineMs));

    WireClient& again = Join();
    ASSERT_EQ(Users().UserCount(), 2);
    EXPECT_EQ(Cell(1, Column::kStateColumn), QStringLiteral("正常"));
    std::vector<size_t> seen = Seen();
    Say(again, "小明", "我回来了");
    // The closed client stays in clients_, so the rejoined one is index 2 while its row is 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(again) > seen[2]; }, kDeadlineMs));
    EXPECT_EQ(Texts(again)[seen[2]],
              "http://127.0.0.1/a.pngouu" + Gbk("小明") + "<127.0.0.1>" + Gbk("我回来了") + "|||3");
}

TEST_F(OperatorCommandsTest, KickingClosesTheConnectionAndTheRowGoesAway) {
    WireClient& stays = Join();
    WireClient& kicked = Join();
    const std::string kickedAddress = kicked.Address();
    size_t seen = Count(stays);

    SelectUser(1);
    window_->kickAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kicked.PeerClosed(); }, kDeadlineMs));
    // The kicked client sees its connection closed, its row goes, and the others get a code-5
    // notice with its name and address.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 1; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(stays) > seen; }, kDeadlineMs));
    EXPECT_EQ(Texts(stays)[seen], "<" + Gbk("用户2") + ">" + kickedAddress + "|||5");
    ++seen;

    // A row that no connection backs any more goes too, with its UserGone.
    const int stale = Users().AppendUser({.name = Gbk("幽灵"),
                                          .address = QStringLiteral("127.0.0.1:1"),
                                          .ip = QStringLiteral("127.0.0.1"),
                                          .port = QStringLiteral("1"),
                                          .loginTime = QDateTime::currentDateTime(),
                                          .muted = false});
    SelectUser(stale);
    window_->kickAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 1; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(stays) > seen; }, kDeadlineMs));
    EXPECT_EQ(Texts(stays)[seen], "<" + Gbk("幽灵") + ">127.0.0.1:1|||5");
    ++seen;
    // One UserGone per departure: the barrier comes right after it.
    ExpectNothingMore({seen});
    EXPECT_FALSE(stays.PeerClosed());
}

TEST_F(OperatorCommandsTest, WithNoRowSelectedTheUserCommandsDoNothing) {
    WireClient& client = Join();
    const std::vector<size_t> seen = Seen();
    // -1 means that no row is selected.
    ASSERT_EQ(window_->onlineUsers()->SelectedRow(), -1);
    for (QAction* action :
         {window_->muteAction(), window_->unmuteAction(), window_->kickAction()}) {
        action->trigger();
    }
    // Without a selection, mute, unmute and kick send nothing, close nothing and change no row.
    ExpectNothingMore(seen);
    EXPECT_FALSE(client.PeerClosed());
    EXPECT_EQ(Users().UserCount(), 1);
    EXPECT_EQ(Cell(0, Column::kStateColumn), QStringLiteral("正常"));
}

}  // namespace
}  // namespace vinylo::server
