#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Framed mode: our own peers may agree to end every message with a zero byte
// instead of keeping messages 50 ms apart. GBK text never holds a zero byte,
// so it can end a message without any escaping.
//
// The agreement, on a connection that starts in the designed protocol:
//
//   client -> server  "vinylo-framed/1|||300"  (kHelloCode) as its first message.
//                     Older servers drop a message of an unknown code.
//   server -> client  "vinylo-framed/1|||301" + "\0" (kAcceptCode): from the
//                     zero byte on, every message the server sends ends with
//                     a zero byte and none waits for the previous one. What
//                     the server sent before (its NameAssigned, paced) stays
//                     as it was. Older clients never send the hello, so they
//                     never see this.
//   client, on the answer: writes one zero byte, then ends every message with
//                     a zero byte. Messages it sent before, paced, stay as
//                     they were; the lone zero marks where framing starts.
//
// A peer that never sends the hello, or sends it other than as its first
// message, stays on the designed protocol: its bytes and pacing do not change.
// The codes are used by neither side of the designed protocol, and the hello
// and the answer count only as whole messages of exactly these bytes.
namespace vinylo::protocol::framing {

inline constexpr std::string_view kHelloCode = "300";
inline constexpr std::string_view kAcceptCode = "301";
// The payload of both: names the framing so that a later kind can differ.
inline constexpr std::string_view kAgreementText = "vinylo-framed/1";
inline constexpr char kEnd = '\0';

// "vinylo-framed/1|||300"
std::string HelloMessage();
// "vinylo-framed/1|||301" (without the zero byte that follows it on the wire)
std::string AcceptMessage();

// Whether a received block is exactly the hello.
bool IsHello(std::string_view block);

// Whether a message can be sent framed: not empty and no zero byte inside.
bool CanFrame(std::string_view message);

// Splits a framed byte stream into its messages. Bytes come in pieces of any
// size; a message is every run of bytes that a zero byte ends. Empty runs (a
// zero right after another, the client's lone zero) are no message. A run
// that grows past maxMessageBytes is dropped as soon as it does (reported
// once by its size so far) and skipped up to its zero byte: memory held here
// never passes the bound.
class FramedReader {
public:
    struct Piece {
        enum class Kind { Message, TooLarge };
        Kind kind;
        std::string bytes;  // the message without its zero byte; empty for TooLarge
        std::size_t size;   // the message's length, or for TooLarge the bytes seen
    };

    explicit FramedReader(std::size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

    // Appends the messages (and the drops) that `bytes` complete to `out`, in
    // stream order.
    void Feed(std::string_view bytes, std::vector<Piece>& out);

    // Bytes of an unfinished message held for the next Feed.
    std::size_t Buffered() const { return partial_.size(); }
    std::size_t maxMessageBytes() const { return maxMessageBytes_; }

private:
    std::size_t maxMessageBytes_;
    std::string partial_;
    bool skipping_ = false;  // inside a message that was dropped for its size
};

}  // namespace vinylo::protocol::framing
