/*
 * Checks that FramedReader splits a byte stream into messages at zero bytes, however the bytes are
 * chunked, and that it never holds more than its bound. An oversized message comes out as one
 * TooLarge piece and is then skipped up to its zero. It also checks that the hello and accept
 * messages match no message kind and that IsHello takes only an exact hello. Every message builder
 * returns an empty string when a field holds a zero byte. The Read helper feeds a stream in fixed
 * steps and renders the pieces as strings for comparison.
 */
#include "protocol/framing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/client_messages.h"
#include "protocol/message.h"
#include "protocol/message_kind.h"
#include "protocol/server_messages.h"

namespace vinylo::protocol::framing {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using Piece = FramedReader::Piece;

// What a reader makes of `stream` fed in pieces of `step` bytes, written as
// "message" for a message and "#N" for a drop of N bytes.
std::vector<std::string> Read(std::string_view stream, size_t step, size_t max = 16) {
    // The default bound of 16 bytes matches the bound cases in the table below.
    FramedReader reader(max);
    std::vector<Piece> pieces;
    for (size_t at = 0; at < stream.size(); at += step)
        reader.Feed(stream.substr(at, step), pieces);
    std::vector<std::string> out;
    for (const Piece& piece : pieces) {
        // Messages render as their bytes and TooLarge pieces as "#" plus the dropped size.
        out.push_back(piece.kind == Piece::Kind::Message ? piece.bytes
                                                         : "#" + std::to_string(piece.size));
    }
    return out;
}

TEST(FramedReader, SplitsAtZeroBytesHowEverTheBytesArrive) {
    struct Case {
        std::string_view stream;
        std::vector<std::string> expected;
    };
    // The table's "|||" texts only look like messages; the reader itself splits at zero bytes
    // alone.
    const std::vector<Case> cases = {
        {"a|||1\0b|||2\0"sv, {"a|||1", "b|||2"}},
        // The client's lone zero and doubled zeros make no message.
        {"\0a|||1\0\0b|||2\0"sv, {"a|||1", "b|||2"}},
        // An unfinished message waits for its zero.
        {"a|||1\0b|||"sv, {"a|||1"}},
        // Past the bound: dropped once, skipped to its zero, the next is read.
        {"0123456789abcdefXYZ\0ok|||4\0"sv, {"#", "ok|||4"}},
        // Exactly at the bound it is still a message.
        {"0123456789abcdef\0"sv, {"0123456789abcdef"}},
    };
    for (const Case& c : cases) {
        // Each case is fed whole, one byte at a time, and three bytes at a time, so splits fall at
        // every possible position.
        for (size_t step : {c.stream.size(), size_t{1}, size_t{3}}) {
            const auto got = Read(c.stream, step);
            // A drop is reported as soon as the bound is passed: with small
            // pieces that is at fewer bytes than with the whole stream.
            ASSERT_EQ(got.size(), c.expected.size()) << c.stream << " step " << step;
            for (size_t i = 0; i < got.size(); ++i) {
                // For drops only the "#" is compared and not the count after it, since the count
                // depends on the step.
                if (c.expected[i][0] == '#')
                    EXPECT_EQ(got[i][0], '#') << c.stream << " step " << step;
                else
                    EXPECT_EQ(got[i], c.expected[i]) << c.stream << " step " << step;
            }
        }
    }
}

TEST(FramedReader, NeverHoldsMoreThanTheBound) {
    // 100 feeds of five bytes with no zero is 500 bytes in total; the buffer must never pass 8.
    FramedReader reader(8);
    std::vector<Piece> pieces;
    for (int i = 0; i < 100; ++i) {
        reader.Feed("xxxxx", pieces);
        EXPECT_LE(reader.Buffered(), 8u);
    }
    // A message that stays too large is reported once, not once per feed.
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].kind, Piece::Kind::TooLarge);
    // The leading zero ends the oversized message, after which reading goes on normally and "y"
    // comes out.
    reader.Feed("\0y\0"sv, pieces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].bytes, "y");
}

TEST(Framing, HelloAndAnswerAreNoDesignedMessageAndCountOnlyWhole) {
    const auto hello = ParseMessage(HelloMessage());
    const auto answer = ParseMessage(AcceptMessage());
    ASSERT_TRUE(hello && answer);
    // Both handshake texts parse as payload plus code, but neither code is a client or server
    // kind, so they cannot be taken for ordinary traffic.
    EXPECT_FALSE(ClientKindFromCode(hello->code));
    EXPECT_FALSE(ServerKindFromCode(hello->code));
    EXPECT_FALSE(ClientKindFromCode(answer->code));
    EXPECT_FALSE(ServerKindFromCode(answer->code));
    EXPECT_TRUE(IsHello(HelloMessage()));
    for (const std::string& near :
         {HelloMessage() + "\0"s, " "s + HelloMessage(), AcceptMessage(),
          HelloMessage() + HelloMessage(), Frame("vinylo-framed/2", kHelloCode)}) {
        EXPECT_FALSE(IsHello(near)) << near;
    }
}

TEST(Framing, BuildersRefuseAZeroByteInsideAMessage) {
    const std::string zero("a\0b", 3);
    // Each entry pairs a name for the failure message with a builder that puts a zero byte in one
    // field.
    const std::vector<std::pair<const char*, std::function<std::string()>>> builders = {
        {"ChatText",
         [&] {
             return BuildChatText({"http://a/x.png", "n", "1.2.3.4", zero});
         }},
        {"ChatText nickname",
         [&] {
             return BuildChatText({"http://a/x.png", zero, "1.2.3.4", "hi"});
         }},
        {"SongRequest",
         [&] {
             return BuildSongRequest({"c", "n", "http://s", zero, "s"});
         }},
        {"RepeatSongRequest",
         [&] {
             return BuildRepeatSongRequest({"c", "n", "http://s", "t", zero});
         }},
        {"PictureShare",
         [&] {
             return BuildPictureShare({zero, "a", "n"});
         }},
        {"CutSongRequest", [&] { return BuildCutSongRequest(zero); }},
        {"ChatLine",
         [&] {
             return BuildChatLine({"a", "n", "1.2.3.4:5", zero});
         }},
        {"Announcement", [&] { return BuildAnnouncement(zero); }},
        {"UserPresent", [&] { return BuildUserPresent(zero); }},
        {"NowPlaying", [&] { return BuildNowPlaying(zero, "t"); }},
        {"SongCut", [&] { return BuildSongCut(zero); }},
        {"Frame code", [&] { return Frame("payload", zero); }},
    };
    for (const auto& [name, build] : builders) {
        const std::string message = build();
        // An empty result is how builders refuse; CanFrame also rejects the empty string, so a
        // refusal cannot be framed.
        EXPECT_TRUE(message.empty()) << name;
        EXPECT_FALSE(CanFrame(message)) << name;
    }
    // A normal announcement frames, so CanFrame does not reject everything.
    EXPECT_TRUE(CanFrame(BuildAnnouncement("ok")));
}

}  // namespace
}  // namespace vinylo::protocol::framing
