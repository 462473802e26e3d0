// The web room's edge: a guest's frames read and turned into the designed
// messages, the designed messages turned into frames, and the pages let in.
#include <gtest/gtest.h>

#include "protocol/client_messages.h"
#include "protocol/gbk.h"
#include "protocol/server_messages.h"
#include "server/web/guest_frames.h"
#include "server/web/guest_to_room.h"
#include "server/web/origin_check.h"
#include "server/web/room_to_guest.h"

namespace vinylo::server::web {
namespace {

using nlohmann::json;

std::string Gbk(const char* utf8) {
    return protocol::Utf8ToGbk(utf8);
}

TEST(GuestFramesTest, ReadsEachTypeAndDropsWhatLacksAField) {
    struct Case {
        const char* frame;
        size_t kind;  // index in GuestFrame
    };
    const Case cases[] = {
        {R"({"type":"join","version":1,"nickname":"小明","avatar":"http://a/b.png"})", 2},
        {R"({"type":"chat","text":"hi","extra":[1,2]})", 3},
        {R"({"type":"picture","url":"http://a/p.png"})", 4},
        {R"({"type":"request","title":"晴天","singer":"周杰伦","url":"u","cover":""})", 5},
        {R"({"type":"cut"})", 6},
        {R"({"type":"typing"})", 1},
        {R"({"type":"join","version":"1","nickname":"a","avatar":""})", 0},
        {R"({"type":"join","version":1,"avatar":""})", 0},
        {R"({"type":"chat"})", 0},
        {R"({"type":"chat","text":null})", 0},
        {R"({"type":"chat","text":"a\u0000b"})", 0},
        {R"({"type":"request","title":"a","singer":"b","url":"c"})", 0},
        {R"({"type":5})", 0},
        {R"({"text":"no type"})", 0},
        {R"(["chat"])", 0},
        {"not json", 0},
        {"", 0},
        {R"({"type":"chat","text":"unterminated)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(ReadGuestFrame(c.frame).index(), c.kind);
    }
    // std::get throws if the read gave any other alternative, so this line also fails the test
    // when a join does not read as a JoinFrame; the checks after it show that the nickname and
    // avatar stay UTF-8 and are not converted.
    const auto join = std::get<JoinFrame>(ReadGuestFrame(
        R"({"type":"join","version":1,"nickname":"小明","avatar":"http://a/b.png"})"));
    EXPECT_EQ(join.nickname, "小明");
    EXPECT_EQ(join.avatar, "http://a/b.png");
}

TEST(GuestToRoomTest, EachActionIsTheMessageADesktopClientSends) {
    // The guest's identity is built from a version, a nickname, an avatar and the address the
    // guest connected from; every message below draws its fields from it.
    const GuestIdentity guest = IdentityOf({1, "小明", "http://h/a.png"}, "192.168.1.5");
    // Only the nickname and the text are converted to GBK; the avatar URL and the address go into
    // the desktop message as they are.
    EXPECT_EQ(
        ClientMessageOf(ChatFrame{"大家好"}, guest),
        protocol::BuildChatText({"http://h/a.png", Gbk("小明"), "192.168.1.5", Gbk("大家好")}));
    EXPECT_EQ(ClientMessageOf(PictureFrame{"http://h/p.png"}, guest),
              protocol::BuildPictureShare({"http://h/p.png", "http://h/a.png", Gbk("小明")}));
    // The request frame's fields arrive as title, singer, url, cover, but the built message takes
    // them as cover, nickname, url, title, singer; this case would catch a swap.
    EXPECT_EQ(
        ClientMessageOf(RequestFrame{"晴天", "周杰伦", "http://h/1.mp3", "http://h/c"}, guest),
        protocol::BuildSongRequest(
            {"http://h/c", Gbk("小明"), "http://h/1.mp3", Gbk("晴天"), Gbk("周杰伦")}));
    EXPECT_EQ(ClientMessageOf(CutFrame{}, guest), protocol::BuildCutSongRequest(Gbk("小明")));
    // A frame that carries no room action gives an empty optional and nothing is sent to the room;
    // a join is one of these.
    EXPECT_FALSE(ClientMessageOf(UnknownFrame{}, guest));
    EXPECT_FALSE(ClientMessageOf(JoinFrame{}, guest));
    EXPECT_FALSE(ClientMessageOf(MalformedFrame{}, guest));
}

// The helper reads a wire message and makes it a guest frame with the given id and sender, then
// parses the dumped text back into json. Comparing parsed values ignores key order and spacing. It
// gives nothing when either step gives nothing.
std::optional<json> Frame(const std::string& message, std::int64_t id = 0,
                          std::string_view sender = {}) {
    const auto read = ReadRoomMessage(message);
    if (!read)
        return std::nullopt;
    const auto frame = FrameOf(*read, id, sender);
    if (!frame)
        return std::nullopt;
    return json::parse(Dump(*frame));
}

TEST(RoomToGuestTest, EachDesignedMessageBecomesItsFrame) {
    // A user entry is "<name>address", with the name in GBK.
    const std::string entry = "<" + Gbk("阿强") + ">192.168.1.9:41000";
    struct Case {
        std::string message;
        const char* frame;  // nullptr: nothing for a guest
    };
    const Case cases[] = {
        {protocol::BuildUserPresent(entry),
         R"({"type":"user_present","user":{"name":"阿强","address":"192.168.1.9:41000"}})"},
        {protocol::BuildUserGone("<a>b>1.2.3.4:5"),
         R"({"type":"user_gone","user":{"name":"a>b","address":"1.2.3.4:5"}})"},
        {protocol::BuildNameChanged("<" + Gbk("用户2") + ">1.2.3.4:5", entry),
         R"({"type":"name_changed","old":{"name":"用户2","address":"1.2.3.4:5"},
             "new":{"name":"阿强","address":"192.168.1.9:41000"}})"},
        {protocol::BuildNameChanged(entry, entry), nullptr},
        {protocol::BuildAnnouncement(Gbk("今晚点歌")),
         R"({"type":"announcement","text":"今晚点歌"})"},
        {protocol::BuildMuted(), R"({"type":"muted"})"},
        {protocol::BuildUnmuted(), R"({"type":"unmuted"})"},
        {protocol::BuildNameAssigned(3), nullptr},
        {protocol::BuildYourAddress("1.2.3.4:5"), nullptr},
        {protocol::BuildChatLine({"http://a", Gbk("阿强"), "192.168.1.5", Gbk("来首晴天")}),
         R"({"type":"chat","id":7,"avatar":"http://a","nickname":"阿强",
             "sender":"192.168.1.9:41000","text":"来首晴天"})"},
        // "<" and ">" in the nickname and the text are text.
        {protocol::BuildChatLine({"http://a", "<b>x", "127.0.0.1:800", "1<2> <i>"}),
         R"({"type":"chat","id":7,"avatar":"http://a","nickname":"<b>x",
             "sender":"192.168.1.9:41000","text":"1<2> <i>"})"},
        {protocol::BuildPictureLine({"http://p", "http://a", Gbk("阿强")}),
         R"({"type":"picture","id":7,"url":"http://p","avatar":"http://a","nickname":"阿强",
             "sender":"192.168.1.9:41000"})"},
        {protocol::BuildNowPlaying(Gbk("小明"), Gbk("晴天")),
         R"({"type":"notice","id":7,"kind":"now_playing","text":"当前歌曲来自 小明 点播的《晴天》"})"},
        {protocol::BuildQueueLow(),
         R"({"type":"notice","id":7,"kind":"queue_low","text":"当前点歌目录只剩3首，请点歌"})"},
        {protocol::BuildSongCut(Gbk("小明")),
         R"({"type":"notice","id":7,"kind":"song_cut","text":"当前歌曲已被 小明 切掉"})"},
        {protocol::BuildCoverPicture("http://c/1"),
         R"({"type":"cover","id":7,"url":"http://c/1"})"},
        // What does not read gives nothing.
        {"no code at all", nullptr},
        {"x|||99", nullptr},
        {"no markers|||3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The id 7 and this sender are passed for every case, so each frame that carries an id or
        // a sender shows these values.
        const auto frame = Frame(c.message, 7, "192.168.1.9:41000");
        if (c.frame == nullptr) {
            // The streamed text is built only when the expectation fails, that is, when a frame
            // came out, so frame is never dereferenced while empty.
            EXPECT_FALSE(frame) << frame->dump();
        } else {
            // ASSERT returns from the whole test, so a missing frame ends the loop at that case.
            ASSERT_TRUE(frame);
            EXPECT_EQ(*frame, json::parse(c.frame));
        }
    }
    // Bytes that are not GBK still give valid text.
    const auto broken = Frame(protocol::BuildAnnouncement("\xff\xfe ok"));
    ASSERT_TRUE(broken);
    EXPECT_NE((*broken)["text"].get<std::string>().find(" ok"), std::string::npos);
}

TEST(OriginCheckTest, LetsInTheCataloguesPageAndThisMachinesPagesOnly) {
    // The check takes the catalogue's page URL and a function that lists this machine's addresses.
    // The list here holds one IPv4 address and one IPv6 link-local address.
    const OriginCheck check(QStringLiteral("http://jukebox.lan:8080"), [] {
        return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.1.5")),
                                   QHostAddress(QStringLiteral("fe80::1"))};
    });
    struct Case {
        const char* origin;
        bool allowed;
    };
    // Only the catalogue's host is matched case-insensitively, with its scheme and port. This
    // machine's addresses pass on any port, and loopback and localhost pass without being in the
    // list. An empty origin is allowed, and the literal "null" is refused.
    const Case cases[] = {
        {"http://jukebox.lan:8080", true},
        {"http://JUKEBOX.lan:8080", true},
        {"http://jukebox.lan:9090", false},
        {"https://jukebox.lan:8080", false},
        {"http://jukebox.lan", false},
        {"http://192.168.1.5:8080", true},  // a phone on the LAN, the QR code's address
        {"http://192.168.1.5:3000", true},
        {"http://[fe80::1]:8080", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:8080", true},
        {"http://192.168.1.6:8080", false},
        {"http://evil.example", false},
        {"http://192.168.1.5.evil.example", false},
        {"null", false},
        {"file://", false},
        {"ftp://192.168.1.5", false},
        {"", true},  // not a browser
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(check.Allows(QString::fromUtf8(c.origin)), c.allowed);
    }
    // Without a catalogue URL, this machine's pages still are.
    const OriginCheck bare({}, [] { return QList<QHostAddress>{}; });
    EXPECT_TRUE(bare.Allows(QStringLiteral("http://127.0.0.1:8080")));
    EXPECT_FALSE(bare.Allows(QStringLiteral("http://jukebox.lan:8080")));
}

}  // namespace
}  // namespace vinylo::server::web
