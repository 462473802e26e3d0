// A guest from a browser is a member of the same room as the desktop
// clients: it comes and goes, chats, requests and cuts songs, and the
// operator mutes and kicks it, all as the desktop clients see a client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "protocol/client_messages.h"
#include "protocol/server_messages.h"
#include "server/song_queue.h"
#include "server/song_queue_model.h"
#include "server/web/chat_history.h"
#include "tests/server/web/web_room_fixture.h"

namespace vinylo::server::web {
namespace {

using nlohmann::json;
using testing::WireClient;

class WebRoomTest : public WebRoomFixture {};

std::string ChatText(const char* nickname, const char* text) {
    return ClientChatText(Gbk(nickname), Gbk(text));
}

TEST_F(WebRoomTest, AGuestIsGreetedAsAMemberAndComesAndGoesLikeAClient) {
    WireClient& client = JoinClient();
    TestGuest& guest = JoinGuest("小明");
    const std::string address = guest.Address();

    const auto welcome = guest.WaitFor("welcome");
    ASSERT_TRUE(welcome);
    EXPECT_EQ((*welcome)["version"], 1);
    EXPECT_EQ((*welcome)["name"], "小明");
    EXPECT_EQ((*welcome)["address"], address);
    // Everyone in the room, top to bottom, the guest last.
    const auto users = guest.WaitFor("users");
    ASSERT_TRUE(users);
    EXPECT_EQ((*users)["users"],
              json::parse(R"([{"name":"用户1","address":")" + client.Address() +
                          R"("},{"name":"小明","address":")" + address + R"("}])"));
    // The greeting goes on in this order.
    std::vector<std::string> types;
    for (const json& frame : guest.AllFrames())
        types.push_back(frame["type"]);
    EXPECT_THAT(types, ::testing::ElementsAre("welcome", "users", "announcement", "history",
                                              "queue", "playing"));
    EXPECT_EQ(guest.Frames("announcement")[0]["text"], "软件使用请看说明书！");

    // The desktop client hears of an ordinary user with the guest's name,
    // and the operator's list shows it like any user.
    const std::string entry = "<" + Gbk("小明") + ">" + address;
    EXPECT_TRUE(WaitForMessage(client, entry + "|||2"));
    ASSERT_EQ(Users().UserCount(), 2);
    EXPECT_EQ(Users().NameOfRow(1), Gbk("小明"));
    EXPECT_EQ(Users().AddressOfRow(1).toStdString(), address);

    // A second guest is heard of by the first as a frame.
    TestGuest& other = JoinGuest("阿强");
    const auto present = guest.WaitFor("user_present");
    ASSERT_TRUE(present);
    EXPECT_EQ((*present)["user"]["name"], "阿强");
    EXPECT_EQ((*present)["user"]["address"], other.Address());

    guest.Close();
    EXPECT_TRUE(WaitForMessage(client, entry + "|||5"));
    const auto gone = other.WaitFor("user_gone");
    ASSERT_TRUE(gone);
    EXPECT_EQ((*gone)["user"]["name"], "小明");
    EXPECT_EQ(Users().UserCount(), 2);
}

TEST_F(WebRoomTest, NicknamesAreBoundedAsTheRoomBoundsNamesAndMayRepeat) {
    WireClient& client = JoinClient();
    // 36 bytes in GBK: the room records 32, cut at a character.
    const std::string longName = "一二三四五六七八九十一二三四五六七八";
    TestGuest& first = JoinGuest(longName);
    TestGuest& second = JoinGuest("小明");
    TestGuest& third = JoinGuest("小明");
    const std::string recorded = "一二三四五六七八九十一二三四五六";
    EXPECT_EQ((*first.WaitFor("welcome"))["name"], recorded);
    EXPECT_EQ(Users().NameOfRow(1), Gbk(recorded.c_str()));
    EXPECT_TRUE(WaitForMessage(client, "<" + Gbk(recorded.c_str()) + ">" + first.Address()));
    // The line keeps the nickname as sent, as a desktop client's does.
    first.Send({{"type", "chat"}, {"text", "长名字"}});
    const auto line = first.WaitFor("chat");
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)["nickname"], longName);
    // Two guests with one nickname are two members.
    EXPECT_EQ((*third.WaitFor("welcome"))["name"], "小明");
    EXPECT_EQ(Users().UserCount(), 4);
    EXPECT_NE(second.Address(), third.Address());
}

TEST_F(WebRoomTest, AGuestAndADesktopClientChatBothWays) {
    WireClient& client = JoinClient();
    TestGuest& guest = JoinGuest("小明");

    guest.Send({{"type", "chat"}, {"text", "大家好"}});
    // The desktop client reads the guest's line as any relayed line.
    EXPECT_TRUE(WaitForMessage(client, "http://127.0.0.1:8080/avatars/default.pngouu" +
                                           Gbk("小明") + "<127.0.0.1>" + Gbk("大家好") + "|||3"));
    // The guest gets its own line back, marked as its own.
    const auto own = guest.WaitFor("chat");
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["nickname"], "小明");
    EXPECT_EQ((*own)["text"], "大家好");
    EXPECT_EQ((*own)["sender"], guest.Address());
    EXPECT_EQ((*own)["avatar"], "http://127.0.0.1:8080/avatars/default.png");

    ASSERT_TRUE(client.Send(ChatText("阿强", "来首晴天")));
    const auto line = guest.WaitFor("chat", [](const json& f) { return f["text"] == "来首晴天"; });
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)["nickname"], "阿强");
    EXPECT_EQ((*line)["sender"], client.Address());
    EXPECT_EQ((*line)["id"], (*own)["id"].get<int>() + 1);
    // The client's new name reaches the guest; the guest's own unchanged
    // name after its line did not.
    const auto renamed = guest.WaitFor("name_changed");
    ASSERT_TRUE(renamed);
    EXPECT_EQ((*renamed)["old"]["name"], "用户1");
    EXPECT_EQ((*renamed)["new"]["name"], "阿强");
    EXPECT_EQ(guest.Frames("name_changed").size(), 1u);

    // Pictures both ways, and the operator's line without a sender.
    guest.Send({{"type", "picture"}, {"url", "http://127.0.0.1:8080/pictures/a.png"}});
    EXPECT_TRUE(WaitForMessage(client,
                               "http://127.0.0.1:8080/pictures/a.pngooo"
                               "http://127.0.0.1:8080/avatars/default.pngouu" +
                                   Gbk("小明") + "|||77"));
    const auto picture = guest.WaitFor("picture");
    ASSERT_TRUE(picture);
    EXPECT_EQ((*picture)["url"], "http://127.0.0.1:8080/pictures/a.png");
    EXPECT_EQ((*picture)["sender"], guest.Address());
    room_->registry().BroadcastToAll(
        protocol::BuildChatLine({"http://127.0.0.1:8080/avatars/operator.png", Gbk("管理员"),
                                 "127.0.0.1:800", Gbk("欢迎")}));
    const auto operatorLine =
        guest.WaitFor("chat", [](const json& f) { return f["text"] == "欢迎"; });
    ASSERT_TRUE(operatorLine);
    EXPECT_EQ((*operatorLine)["sender"], "");
}

TEST_F(WebRoomTest, AGuestsRequestIsQueuedAndPlayedForEveryoneWithItsCover) {
    WireClient& client = JoinClient();
    TestGuest& guest = JoinGuest("小明");

    guest.Send({{"type", "request"},
                {"title", "晴天"},
                {"singer", "周杰伦"},
                {"url", "http://127.0.0.1:8080/songs/1.mp3"},
                {"cover", "http://127.0.0.1:8080/covers/1"}});
    // The player was idle: it plays at once, and everyone hears of it.
    const std::string nowPlaying = Gbk("当前歌曲来自 小明 点播的《晴天》") + "|||89";
    EXPECT_TRUE(WaitForMessage(client, nowPlaying));
    EXPECT_TRUE(WaitForMessage(client, "http://127.0.0.1:8080/covers/1|||87"));
    EXPECT_EQ(player_.url(), QStringLiteral("http://127.0.0.1:8080/songs/1.mp3"));
    // The media opens, then plays.
    player_.setDuration(269000);
    player_.setState(platform::Player::State::Playing);
    const auto notice = guest.WaitFor("notice");
    ASSERT_TRUE(notice);
    EXPECT_EQ((*notice)["kind"], "now_playing");
    EXPECT_EQ((*notice)["text"], "当前歌曲来自 小明 点播的《晴天》");
    const auto cover = guest.WaitFor("cover");
    ASSERT_TRUE(cover);
    EXPECT_EQ((*cover)["url"], "http://127.0.0.1:8080/covers/1");
    EXPECT_EQ((*cover)["id"], (*notice)["id"].get<int>() + 1);
    const auto playing =
        guest.WaitFor("playing", [](const json& f) { return f["state"] == "playing"; });
    ASSERT_TRUE(playing);
    EXPECT_EQ((*playing)["duration_ms"], 269000);
    EXPECT_EQ((*playing)["song"], json::parse(R"({"title":"晴天","singer":"周杰伦",
        "requester":"小明","cover":"http://127.0.0.1:8080/covers/1"})"));

    // A desktop client's request waits behind it: the guest sees the queue.
    const size_t before = guest.FrameCount();
    ASSERT_TRUE(client.Send(protocol::BuildSongRequest(
        {"http://127.0.0.1:8080/covers/2", Gbk("阿强"), "http://127.0.0.1:8080/songs/2.mp3",
         Gbk("稻香"), Gbk("周杰伦")})));
    const auto queue = guest.WaitFor(
        "queue", [](const json& f) { return f["total"] == 1; }, before);
    ASSERT_TRUE(queue);
    EXPECT_EQ((*queue)["songs"], json::parse(R"([{"title":"稻香","singer":"周杰伦",
        "requester":"阿强","cover":"http://127.0.0.1:8080/covers/2"}])"));

    // The player's own changes reach the guest too.
    player_.pause();
    const auto paused =
        guest.WaitFor("playing", [](const json& f) { return f["state"] == "paused"; });
    ASSERT_TRUE(paused);
    EXPECT_EQ((*paused)["song"]["title"], "晴天");

    // 切歌 from the guest: the next song, and everyone hears who cut.
    guest.Send({{"type", "cut"}});
    EXPECT_TRUE(WaitForMessage(client, Gbk("当前歌曲已被 小明 切掉") + "|||91"));
    const auto cut = guest.WaitFor("notice", [](const json& f) { return f["kind"] == "song_cut"; });
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)["text"], "当前歌曲已被 小明 切掉");
    EXPECT_EQ(player_.url(), QStringLiteral("http://127.0.0.1:8080/songs/2.mp3"));
    EXPECT_TRUE(guest.WaitFor(
        "queue", [](const json& f) { return f["total"] == 0; }, before));
}

TEST_F(WebRoomTest, WithVoteToSkipAGuestsCutIsAVoteAndThePageGetsTheTally) {
    ServerRoomOptions options;
    options.playbackTickMs = 3600 * 1000;
    options.rules.voteSkip = 0.5;
    Start(options);
    WireClient& client = JoinClient();
    TestGuest& guest = JoinGuest("小明");
    // Two members: max(2, ceil(0.5 x 2)) = 2; the page hears it on joining.
    const auto greeting = guest.WaitFor("votes");
    ASSERT_TRUE(greeting);
    EXPECT_EQ((*greeting)["needed"], 2);
    for (const char* title : {"晴天", "稻香"}) {
        room_->queue().AddToQueue({.requester = Gbk("阿杰"),
                                   .title = Gbk(title),
                                   .singer = {},
                                   .url = "http://127.0.0.1:8080/songs/" +
                                          std::to_string(room_->songs().SongCount()) + ".mp3",
                                   .cover = {},
                                   .from = {}});
    }
    room_->queue().Tick();
    player_.setState(platform::Player::State::Playing);

    // The guest's cut is a vote: the desktop client reads it as the robot's
    // chat line, the page gets the tally.
    size_t from = guest.FrameCount();
    guest.Send({{"type", "cut"}});
    EXPECT_TRUE(WaitForMessage(client, Gbk("小明 想切掉《晴天》（1/2）") + "|||3"));
    const auto tally = guest.WaitFor(
        "votes", [](const json& f) { return f["count"] == 1; }, from);
    ASSERT_TRUE(tally);
    EXPECT_EQ((*tally)["needed"], 2);
    EXPECT_TRUE(guest.WaitFor(
        "chat", [](const json& f) { return f["text"] == "小明 想切掉《晴天》（1/2）"; }, from));
    EXPECT_EQ(player_.url(), QStringLiteral("http://127.0.0.1:8080/songs/0.mp3"));

    // The desktop client's vote decides: SongCut names it, the tally starts again.
    from = guest.FrameCount();
    ASSERT_TRUE(client.Send(Gbk("阿强") + "|||76"));
    EXPECT_TRUE(WaitForMessage(client, Gbk("当前歌曲已被 阿强 切掉") + "|||91"));
    EXPECT_TRUE(guest.WaitFor(
        "notice", [](const json& f) { return f["text"] == "当前歌曲已被 阿强 切掉"; }, from));
    EXPECT_TRUE(guest.WaitFor(
        "votes", [](const json& f) { return f["count"] == 0; }, from));
    EXPECT_EQ(room_->queue().currentSong()->title, Gbk("稻香"));
}

TEST_F(WebRoomTest, TheOperatorMutesAndKicksAGuestAsAnyUser) {
    WireClient& client = JoinClient();
    TestGuest& guest = JoinGuest("小明");
    const auto row = room_->registry().FindUserRow(QString::fromStdString(guest.Address()));
    ASSERT_TRUE(row);

    room_->registry().SetMuted(*row, true);
    ASSERT_TRUE(guest.WaitFor("muted"));
    guest.Send({{"type", "chat"}, {"text", "还能说话吗"}});
    const auto refused = guest.WaitFor("error");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["code"], "muted");
    EXPECT_EQ((*refused)["text"], "你被禁言了！");
    // Nobody got the line.
    Barrier({&client}, {&guest});
    EXPECT_FALSE(Has(client, Gbk("还能说话吗")));
    EXPECT_TRUE(guest.Frames("chat").empty());

    room_->registry().SetMuted(*row, false);
    ASSERT_TRUE(guest.WaitFor("unmuted"));
    guest.Send({{"type", "chat"}, {"text", "又能说话了"}});
    EXPECT_TRUE(WaitForMessage(client, Gbk("又能说话了") + "|||3"));

    // 踢出: the guest's page learns why; the others see it go.
    room_->registry().Disconnect(QString::fromStdString(guest.Address()));
    ASSERT_TRUE(guest.WaitClosed());
    EXPECT_EQ(guest.CloseCode(), 4001);
    EXPECT_TRUE(WaitForMessage(client, "<" + Gbk("小明") + ">" + guest.Address() + "|||5"));
    EXPECT_EQ(Users().UserCount(), 1);
}

TEST_F(WebRoomTest, MarkupInANicknameIsPlainTextEverywhere) {
    WireClient& client = JoinClient();
    const std::string nickname = "<img src=x onerror=alert(1)>";
    TestGuest& guest = JoinGuest(nickname);
    EXPECT_EQ((*guest.WaitFor("welcome"))["name"], nickname);
    EXPECT_EQ((*guest.WaitFor("users"))["users"][1]["name"], nickname);
    EXPECT_TRUE(WaitForMessage(client, "<" + nickname + ">" + guest.Address() + "|||2"));
    guest.Send({{"type", "chat"}, {"text", "<b>\"hi\"</b>&amp;"}});
    const auto line = guest.WaitFor("chat");
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)["nickname"], nickname);
    EXPECT_EQ((*line)["text"], "<b>\"hi\"</b>&amp;");
}

TEST_F(WebRoomTest, AGuestThatComesBackCatchesUpOnTheChatItMissed) {
    WireClient& client = JoinClient();
    TestGuest& first = JoinGuest("小明");
    first.Send({{"type", "chat"}, {"text", "第一句"}});
    ASSERT_TRUE(first.WaitFor("chat"));
    const std::int64_t firstId = (*first.WaitFor("chat"))["id"];
    first.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 1; }, kDeadlineMs));

    // While the phone sleeps the room goes on.
    ASSERT_TRUE(client.Send(ChatText("阿强", "你走以后")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return web_->history().LastId() == firstId + 1; }, kDeadlineMs));
    room_->registry().BroadcastToAll(protocol::BuildNowPlaying(Gbk("阿强"), Gbk("稻香")));

    TestGuest& again = JoinGuest("小明");
    const auto history = again.WaitFor("history");
    ASSERT_TRUE(history);
    const json& items = (*history)["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["text"], "第一句");
    EXPECT_EQ(items[0]["id"], firstId);
    EXPECT_EQ(items[1]["text"], "你走以后");
    EXPECT_EQ(items[1]["sender"], client.Address());
    EXPECT_EQ(items[2]["kind"], "now_playing");
    EXPECT_EQ(items[2]["id"], firstId + 2);
}

// A broadcast becomes its frame once, for every guest alike; the history
// keeps the newest fifty, and stays bounded however long the items are.
TEST(ChatHistoryTest, KeepsTheNewestItemsWithRisingIdsWithinItsBound) {
    QString sender = QStringLiteral("192.168.1.9:41000");
    ChatHistory history([&] { return sender; });
    for (int n = 1; n <= 60; ++n) {
        const std::string line = protocol::BuildChatLine({"a", "n", "x", std::to_string(n)});
        history.OnBroadcast(line);
        const auto frame = history.FrameFor(line);
        ASSERT_TRUE(frame);
        EXPECT_EQ(json::parse(frame->toStdString())["id"], n);
        // The second guest of the same broadcast gets the same item.
        EXPECT_EQ(history.FrameFor(line), frame);
    }
    // Not chat items: no id, not kept.
    history.OnBroadcast(protocol::BuildAnnouncement("x"));
    history.OnBroadcast(protocol::BuildUserGone("<a>1.2.3.4:5"));
    const json frame = json::parse(history.HistoryFrame().toStdString());
    ASSERT_EQ(frame["items"].size(), size_t(ChatHistory::kItems));
    EXPECT_EQ(frame["items"][0]["id"], 11);
    EXPECT_EQ(frame["items"][49]["id"], 60);
    EXPECT_EQ(frame["items"][49]["sender"], "192.168.1.9:41000");

    // The same line twice is two items.
    const std::string line = protocol::BuildChatLine({"a", "n", "x", "again"});
    history.OnBroadcast(line);
    history.OnBroadcast(line);
    EXPECT_EQ(history.LastId(), 62);

    for (int n = 0; n < ChatHistory::kItems; ++n)
        history.OnBroadcast(protocol::BuildChatLine({"a", "n", "x", std::string(16000, 'y')}));
    EXPECT_LE(static_cast<size_t>(history.HistoryFrame().toUtf8().size()),
              ChatHistory::kMaxHistoryBytes + 64);
    EXPECT_GT(json::parse(history.HistoryFrame().toStdString())["items"].size(), 0u);
}

}  // namespace
}  // namespace vinylo::server::web
