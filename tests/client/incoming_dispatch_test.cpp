/*
 * Feeds raw server blocks, built with the protocol helpers and encoded as GBK, into one
 * IncomingDispatch and checks what reaches the room state, the chat view's history and the tray.
 * Presence, rename and departure messages edit the online-user list one entry at a time.
 * Announcements are stored under a character cap, and mute and unmute set a flag and add a notice
 * line. Chat and song lines go to the feed, with balloons only when the popup value read at start
 * allows them, while unreadable blocks change nothing and over-long fields are cut.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "client/chat_feed.h"
#include "client/chatview/chat_list.h"
#include "client/chatview/pop_chat_view.h"
#include "client/client_settings.h"
#include "client/incoming_dispatch.h"
#include "client/room_state.h"
#include "platform/fake_tray_icon.h"
#include "platform/fetch_url.h"
#include "protocol/gbk.h"
#include "protocol/server_messages.h"

namespace vinylo::client {
namespace {

// The server speaks GBK, so literals written in UTF-8 are converted before they are wrapped in a
// block.
std::string Gbk(const char* utf8) {
    return protocol::Utf8ToGbk(utf8);
}

QByteArray Block(const std::string& message) {
    return QByteArray(message.data(), static_cast<qsizetype>(message.size()));
}

// The exact bytes the online-user list stores for a name and an address, used to compare entries.
QByteArray Entry(const char* name, const char* address) {
    return Block(protocol::MakeUserEntry(Gbk(name), address));
}

// One client's dispatch over its real models and chat view; the tray is a
// recording double. No address is fetched: the lines carry none.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.resize(576, 302);
        // Create must succeed over the whole 576 by 302 host before any block is handled.
        ASSERT_TRUE(view_.Create(&host_, 0, 0, 576, 302, 0, true));
        // Own lines are recognised by comparing against this nickname.
        settings_.SetNickname(QStringLiteral("小明"));
    }

    void Handle(const std::string& message) { dispatch_.HandleBlock(Block(message)); }
    const ChatHistory& list() { return view_.history(); }
    const ChatEntry& last() { return list().last(); }
    std::vector<QByteArray> users() { return room_.onlineUsers().entries(); }

    // Members are built in declaration order, so view_, settings_, room_ and tray_ must stay above
    // feed_ and dispatch_, which receive them at construction.
    QWidget host_;
    PopChatView view_;
    ClientSettings settings_;
    RoomState room_;
    platform::FakeTrayIcon tray_;
    ChatFeed feed_{view_, platform::kImageFetchLimits};
    IncomingDispatch dispatch_{room_, settings_, feed_, &tray_};
};

TEST_F(DispatchTest, OnlineUsersFollowPresenceRenamesAndDepartures) {
    Handle(protocol::BuildNameAssigned(1));  // nothing to do
    Handle(protocol::BuildYourAddress("127.0.0.1:5000"));
    Handle(protocol::BuildUserPresent(protocol::MakeUserEntry(Gbk("用户1"), "127.0.0.1:5000")));
    Handle(protocol::BuildUserPresent(protocol::MakeUserEntry(Gbk("用户2"), "127.0.0.1:5001")));
    // The same entry arriving twice is not merged, which leaves three users.
    Handle(protocol::BuildUserPresent(protocol::MakeUserEntry(Gbk("用户2"), "127.0.0.1:5001")));
    EXPECT_EQ(room_.ownAddress(), QByteArray("127.0.0.1:5000"));
    ASSERT_EQ(users().size(), 3u);

    // Of two equal entries only the first is renamed.
    Handle(protocol::BuildNameChanged(protocol::MakeUserEntry(Gbk("用户2"), "127.0.0.1:5001"),
                                      protocol::MakeUserEntry(Gbk("阿杰"), "127.0.0.1:5001")));
    EXPECT_EQ(users()[1], Entry("阿杰", "127.0.0.1:5001"));
    EXPECT_EQ(users()[2], Entry("用户2", "127.0.0.1:5001"));

    // Removes the one remaining 用户2 copy, and the departure of an entry not in the list is
    // ignored.
    Handle(protocol::BuildUserGone(protocol::MakeUserEntry(Gbk("用户2"), "127.0.0.1:5001")));
    Handle(protocol::BuildUserGone(protocol::MakeUserEntry(Gbk("没有"), "127.0.0.1:9")));
    ASSERT_EQ(users().size(), 2u);
    EXPECT_EQ(users()[0], Entry("用户1", "127.0.0.1:5000"));
    EXPECT_EQ(users()[1], Entry("阿杰", "127.0.0.1:5001"));
    // Each row displays as the name in angle brackets followed by the address.
    EXPECT_EQ(room_.onlineUsers().data(room_.onlineUsers().index(1)).toString(),
              QStringLiteral("<阿杰>127.0.0.1:5001"));
}

TEST_F(DispatchTest, AnnouncementMuteAndUnmute) {
    Handle(protocol::BuildAnnouncement(Gbk("今晚八点开唱")));
    EXPECT_EQ(room_.announcement(), QStringLiteral("今晚八点开唱"));

    const int before = list().count();
    Handle(protocol::BuildMuted());
    // Each mute message adds its own notice even when already muted, hence three lines for three
    // messages.
    Handle(protocol::BuildMuted());
    EXPECT_TRUE(room_.muted());
    Handle(protocol::BuildUnmuted());
    EXPECT_FALSE(room_.muted());
    ASSERT_EQ(list().count(), before + 3);
    EXPECT_EQ(list().at(before).content, QStringLiteral("你被禁言了！"));
    EXPECT_EQ(list().at(before + 1).content, QStringLiteral("你被禁言了！"));
    EXPECT_EQ(list().at(before + 2).content, QStringLiteral("你被解封了！"));
}

// Cuts never keep half a character: an emoji is two UTF-16 units (four
// GB18030 bytes on the wire).
TEST_F(DispatchTest, ALongAnnouncementIsCutBeforeACharacterNotInsideIt) {
    // With a limit of N, N-1 letters plus an emoji of two UTF-16 units would make N+1, so the cut
    // falls before the emoji and the trailing b is dropped as well.
    const std::string letters(IncomingDispatch::kMaxAnnouncementChars - 1, 'a');
    Handle(protocol::BuildAnnouncement(letters + Gbk("🎵") + "b"));
    EXPECT_EQ(room_.announcement(), QString::fromStdString(letters));
}

TEST_F(DispatchTest, ChatLinesAreOwnByTheExactNicknameAsTypedNow) {
    Handle(protocol::BuildChatLine({"", Gbk("小明"), "127.0.0.1", Gbk("我来了")}));
    EXPECT_EQ(last().kind, ChatItemKind::Text);
    EXPECT_TRUE(last().own);
    EXPECT_EQ(last().content, QStringLiteral("我来了"));
    // A trailing space makes the name differ, so this line belongs to someone else.
    Handle(protocol::BuildChatLine({"", Gbk("小明 "), "127.0.0.1", Gbk("像我")}));
    EXPECT_FALSE(last().own);
    settings_.SetNickname(QStringLiteral("大明"));
    Handle(protocol::BuildChatLine({"", Gbk("小明"), "127.0.0.1", Gbk("旧名字")}));
    EXPECT_FALSE(last().own) << "an echo under the old name is someone else's";
    EXPECT_EQ(last().nickname, QStringLiteral("小明"));
}

TEST_F(DispatchTest, SongNoticesAndBalloonsOnlyWhenAskedForAtStart) {
    Handle(protocol::BuildNowPlaying(Gbk("阿杰"), Gbk("晴天")));
    EXPECT_EQ(last().content, QStringLiteral("当前歌曲来自 阿杰 点播的《晴天》"));
    EXPECT_TRUE(tray_.balloons().empty()) << "the pop-up setting was empty at start";

    settings_.SetPopupTicked(true);  // ticking takes effect at the next start only
    Handle(protocol::BuildQueueLow());
    EXPECT_TRUE(tray_.balloons().empty());

    // Only the start-time value 真 enables balloons, and setting it to 假 later stops them again.
    settings_.SetPopupAtStart(QStringLiteral("真"));
    Handle(protocol::BuildQueueLow());
    Handle(protocol::BuildNowPlaying(Gbk("阿杰"), Gbk("晴天")));
    Handle(protocol::BuildSongCut(Gbk("小明")));
    ASSERT_EQ(tray_.balloons().size(), 3u);
    // The view shows the server's text; the balloon says it in the client's words.
    EXPECT_EQ(list().at(list().count() - 3).content, QStringLiteral("当前点歌目录只剩3首，请点歌"));
    EXPECT_EQ(tray_.balloons()[0].title, QStringLiteral("歌曲剩余不足！"));
    EXPECT_EQ(tray_.balloons()[0].text, QStringLiteral("当前点歌目录歌曲只剩3首，请尽快点歌"));
    // Each balloon uses the information icon and stays for 5000 ms.
    EXPECT_EQ(tray_.balloons()[0].icon, platform::TrayIcon::BalloonIcon::Information);
    EXPECT_EQ(tray_.balloons()[0].durationMs, 5000);
    EXPECT_EQ(tray_.balloons()[1].title, QStringLiteral("播放歌曲通知！"));
    EXPECT_EQ(tray_.balloons()[1].text, QStringLiteral("当前歌曲来自 阿杰 点播的《晴天》"));
    EXPECT_EQ(tray_.balloons()[2].title, QStringLiteral("播放歌曲通知！"));
    EXPECT_EQ(tray_.balloons()[2].text, QStringLiteral("当前歌曲已被 小明 切掉"));

    settings_.SetPopupAtStart(QStringLiteral("假"));
    Handle(protocol::BuildSongCut(Gbk("小明")));
    EXPECT_EQ(tray_.balloons().size(), 3u);
}

TEST_F(DispatchTest, BlocksThatDoNotReadChangeNothing) {
    Handle(protocol::BuildUserPresent(protocol::MakeUserEntry(Gbk("用户1"), "127.0.0.1:1")));
    const int items = list().count();
    // Each block below is malformed in a different way and must add no line, set no mute and touch
    // no user entry.
    const std::vector<std::string> blocks = {
        "",
        "no separator at all",
        Gbk("禁言|||"),                                        // no code
        "x|||08",                                              // a code is compared byte for byte
        "a|||2" + std::string("b|||2"),                        // two messages read as one block
        "http://a/b.pngouu" + Gbk("阿杰") + "no address|||3",  // ChatLine without "<" ">"
        "http://a/b.pngouu" + Gbk("阿杰") + "<127.0.0.1:1" + "|||3",  // without ">"
        "http://a/p.png" + Gbk("阿杰") + "|||77",                     // PictureLine without "ooo"
        "<a>1.1.1.1:1<b>1.1.1.1:1|||6",                               // NameChanged without "||"
        std::string("\0|||8", 5),                                     // a zero byte ends the text
        "|||",
        "|||99",
    };
    for (const std::string& block : blocks)
        Handle(block);
    EXPECT_EQ(list().count(), items);
    EXPECT_FALSE(room_.muted());
    ASSERT_EQ(users().size(), 1u);
    EXPECT_EQ(users()[0], Entry("用户1", "127.0.0.1:1"));
}

TEST_F(DispatchTest, AnOversizedLineIsCutNotLaidOutWhole) {
    // A 1 MiB text and a 100 KiB nickname each end up one character longer than their limit in the
    // stored entry, so the whole field is never laid out.
    const std::string huge(1 << 20, 'x');
    Handle(protocol::BuildChatLine({"", std::string(100 * 1024, 'n'), "127.0.0.1", huge}));
    EXPECT_EQ(last().content.size(), ChatFeed::kMaxTextChars + 1);
    EXPECT_EQ(last().nickname.size(), ChatFeed::kMaxNicknameChars + 1);
}

}  // namespace
}  // namespace vinylo::client
