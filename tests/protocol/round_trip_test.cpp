/*
 * Checks that each message builder and the matching reader agree: a built block is parsed back
 * with ParseMessage, its code is mapped to a client or server kind, and its payload is handed to
 * that kind's reader or relay function. Client messages are relayed the way a server relays them,
 * and the result is read with the client-side line readers, so one test covers the whole path from
 * sender to receiver. The final test feeds song-request payloads written by hand to show how the
 * reader handles a missing last value and a wrong separator.
 */
#include <gtest/gtest.h>

#include "protocol/client_messages.h"
#include "protocol/gbk.h"
#include "protocol/message.h"
#include "protocol/message_kind.h"
#include "protocol/relay.h"
#include "protocol/server_messages.h"

namespace vinylo::protocol {
namespace {

// Parses a client block and checks that its code maps to the expected kind. When parsing fails, an
// empty code is looked up and a default Message is returned, so the test records the failure and
// goes on with an empty payload.
Message ParseAs(const std::string& block, ClientKind kind) {
    const auto m = ParseMessage(block);
    EXPECT_TRUE(m) << block;
    EXPECT_EQ(ClientKindFromCode(m ? m->code : ""), kind);
    return m.value_or(Message{});
}

// Does the same as the client overload, but for server kinds. The kind enum picks the overload, so
// each check uses the code table of the side that would receive the block.
Message ParseAs(const std::string& block, ServerKind kind) {
    const auto m = ParseMessage(block);
    EXPECT_TRUE(m) << block;
    EXPECT_EQ(ServerKindFromCode(m ? m->code : ""), kind);
    return m.value_or(Message{});
}

const std::string kNick = Utf8ToGbk("小明");

TEST(RoundTrip, ClientMessagesReadAsTheServerTakesThem) {
    const ChatTextFields chat{"http://a.lan/me.png", kNick, "192.168.9.25", Utf8ToGbk("大家好")};
    const auto built = BuildChatText(chat);
    // The built block is the avatar URL, "ouu", "tx%tx", the nickname, "bq", the bracketed
    // address, "cjbjk", the text and "|||1". The relay tests cut these same markers out.
    EXPECT_EQ(built, "http://a.lan/me.pngouutx%tx" + kNick + "bq<192.168.9.25>cjbjk" +
                         Utf8ToGbk("大家好") + "|||1");
    // The server relays the payload and the client reads the relayed line. Each of the four fields
    // must come back unchanged at the end of that path.
    const auto relay = RelayChatText(ParseAs(built, ClientKind::ChatText).payload);
    ASSERT_TRUE(relay);
    const auto line = ParseChatLine(relay->chatLinePayload);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->avatarUrl, chat.avatarUrl);
    EXPECT_EQ(line->nickname, chat.nickname);
    EXPECT_EQ(line->address, chat.serverAddress);
    EXPECT_EQ(line->text, chat.text);

    const SongRequestFields song{"http://c.lan/c.jpg", kNick, "http://m.lan/s.mp3",
                                 Utf8ToGbk("晴天"), Utf8ToGbk("周杰伦")};
    // Both request kinds are built from the same fields. Each must be read back by
    // ParseSongRequest when it is given the kind that its code maps to.
    for (const auto kind : {ClientKind::SongRequest, ClientKind::RepeatSongRequest}) {
        const auto block =
            kind == ClientKind::SongRequest ? BuildSongRequest(song) : BuildRepeatSongRequest(song);
        const auto parsed = ParseSongRequest(ParseAs(block, kind).payload, kind);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->coverUrl, song.coverUrl);
        EXPECT_EQ(parsed->nickname, song.nickname);
        EXPECT_EQ(parsed->playUrl, song.playUrl);
        EXPECT_EQ(parsed->title, song.title);
        EXPECT_EQ(parsed->singer, song.singer);
    }
    // A repeat request puts its "gq:mf" separator right after the cover URL. For this cover that
    // is at index 18, its length.
    EXPECT_EQ(BuildRepeatSongRequest(song).find("gq:mf"), song.coverUrl.size());

    const auto file = ParsePictureFile(
        ParseAs(BuildPictureFile({kNick, "GIF89a"}), ClientKind::PictureFile).payload);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->nickname, kNick);
    EXPECT_EQ(file->content, "GIF89a");

    EXPECT_EQ(ParseCutSongRequest(
                  ParseAs(BuildCutSongRequest(kNick), ClientKind::CutSongRequest).payload),
              kNick);

    const PictureShareFields share{"http://e.lan/1.png", "http://a.lan/me.png", kNick};
    const auto shared = BuildPictureShare(share);
    // A picture share ends with "|||77". The relay must turn it into a line that ParsePictureLine
    // splits back into the three fields.
    EXPECT_EQ(shared, "http://e.lan/1.pngooobiaoqinghttp://a.lan/me.pngouutx%tx" + kNick + "|||77");
    const auto pictureLine = RelayPictureShare(ParseAs(shared, ClientKind::PictureShare).payload);
    ASSERT_TRUE(pictureLine);
    const auto picture = ParsePictureLine(*pictureLine);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pictureUrl, share.pictureUrl);
    EXPECT_EQ(picture->avatarUrl, share.avatarUrl);
    EXPECT_EQ(picture->nickname, share.nickname);
}

TEST(RoundTrip, ServerMessagesReadAsTheClientTakesThem) {
    const std::string entry = MakeUserEntry(Utf8ToGbk("用户1"), "127.0.0.1:40000");
    // BuildNameAssigned takes a number and builds a GBK name from it, so 1 becomes the GBK bytes
    // of "用户1".
    EXPECT_EQ(ParseAs(BuildNameAssigned(1), ServerKind::NameAssigned).payload, Utf8ToGbk("用户1"));
    EXPECT_EQ(ParseAs(BuildUserPresent(entry), ServerKind::UserPresent).payload, entry);
    EXPECT_EQ(ParseAs(BuildUserGone(entry), ServerKind::UserGone).payload, entry);
    EXPECT_EQ(ParseAs(BuildYourAddress("127.0.0.1:40000"), ServerKind::YourAddress).payload,
              "127.0.0.1:40000");
    EXPECT_EQ(ParseAs(BuildAnnouncement(Utf8ToGbk("欢迎")), ServerKind::Announcement).payload,
              Utf8ToGbk("欢迎"));
    EXPECT_EQ(ParseAs(BuildMuted(), ServerKind::Muted).payload, Utf8ToGbk("禁言"));
    EXPECT_EQ(ParseAs(BuildUnmuted(), ServerKind::Unmuted).payload, Utf8ToGbk("解禁"));
    EXPECT_EQ(ParseAs(BuildCoverPicture("http://c.lan/c.jpg"), ServerKind::CoverPicture).payload,
              "http://c.lan/c.jpg");
    EXPECT_EQ(ParseAs(BuildQueueLow(), ServerKind::QueueLow).payload,
              Utf8ToGbk("当前点歌目录只剩3首，请点歌"));
    // NowPlayingLine is the expected payload here, so this checks only that BuildNowPlaying wraps
    // that line in a block of the right kind.
    EXPECT_EQ(ParseAs(BuildNowPlaying(kNick, "x"), ServerKind::NowPlaying).payload,
              NowPlayingLine(kNick, "x"));
    EXPECT_EQ(ParseAs(BuildSongCut(kNick), ServerKind::SongCut).payload,
              Utf8ToGbk("当前歌曲已被 ") + kNick + Utf8ToGbk(" 切掉"));

    const auto renamed = MakeUserEntry(kNick, "127.0.0.1:40000");
    // A name change carries the old and the new user entry in one payload, and ParseNameChanged
    // must split them back apart.
    const auto change = ParseNameChanged(
        ParseAs(BuildNameChanged(entry, renamed), ServerKind::NameChanged).payload);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->oldEntry, entry);
    EXPECT_EQ(change->newEntry, renamed);

    const ChatLineFields chat{"http://a.lan/op.png", Utf8ToGbk("管理员"), "127.0.0.1:800", "hi"};
    const auto line = ParseChatLine(ParseAs(BuildChatLine(chat), ServerKind::ChatLine).payload);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->avatarUrl, chat.avatarUrl);
    EXPECT_EQ(line->nickname, chat.nickname);
    EXPECT_EQ(line->address, chat.address);
    EXPECT_EQ(line->text, chat.text);

    const PictureLineFields pic{"http://e.lan/1.png", "http://a.lan/me.png", kNick};
    const auto picture =
        ParsePictureLine(ParseAs(BuildPictureLine(pic), ServerKind::PictureLine).payload);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pictureUrl, pic.pictureUrl);
    EXPECT_EQ(picture->avatarUrl, pic.avatarUrl);
    EXPECT_EQ(picture->nickname, pic.nickname);
}

TEST(SongRequestReader, TakesTheRequestApartFromTheEnd) {
    // An empty singer (the last value, which Split drops) reads as empty text.
    const auto noSinger =
        ParseSongRequest("covergqfmbobxmurlbfdztitlegqmc", ClientKind::SongRequest);
    ASSERT_TRUE(noSinger);
    EXPECT_EQ(noSinger->singer, "");
    EXPECT_EQ(noSinger->title, "title");
    // A request that uses the other request's cover separator is malformed.
    EXPECT_FALSE(
        ParseSongRequest("covergqfmbobxmurlbfdztitlegqmcsinger", ClientKind::RepeatSongRequest));
    EXPECT_FALSE(ParseSongRequest("just a text", ClientKind::SongRequest));
    EXPECT_FALSE(ParseSongRequest("", ClientKind::SongRequest));
}

}  // namespace
}  // namespace vinylo::protocol
