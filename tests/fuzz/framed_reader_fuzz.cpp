// FramedReader on any bytes, fed in pieces of any size. It must give exactly
// the messages a plain split at zero bytes gives (empty runs none, runs past
// the bound dropped, each drop reported once), whatever the pieces, and never
// hold more than the bound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/framing.h"

namespace {

// The reader is plain C++: no application object, so not fuzz_check.h.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

using vinylo::protocol::framing::FramedReader;
using Piece = FramedReader::Piece;

struct Outcome {
    std::vector<std::string> messages;
    size_t dropped = 0;
};

Outcome Summary(const std::vector<Piece>& pieces, size_t max) {
    Outcome outcome;
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::TooLarge) {
            Check(piece.size > max && piece.bytes.empty(), "a drop is past the bound");
            ++outcome.dropped;
            continue;
        }
        Check(!piece.bytes.empty(), "no empty message");
        Check(piece.bytes.size() <= max, "a message within the bound");
        Check(piece.bytes.size() == piece.size, "a message's size is its length");
        Check(piece.bytes.find('\0') == std::string::npos, "no zero byte inside a message");
        outcome.messages.push_back(piece.bytes);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the bound (1 to 64), the second the piece sizes.
    const size_t max = data[0] % 64 + 1;
    uint32_t seed = data[1];
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    // The plain split, as the reference.
    Outcome expected;
    size_t start = 0;
    size_t tail = 0;
    for (;;) {
        const size_t end = stream.find('\0', start);
        const std::string_view run = stream.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) {
            if (run.size() > max)
                ++expected.dropped;
            else
                tail = run.size();
            break;
        }
        if (run.size() > max)
            ++expected.dropped;
        else if (!run.empty())
            expected.messages.emplace_back(run);
        start = end + 1;
    }

    // Whole, and in pieces of 1 to 16 bytes.
    FramedReader whole(max);
    std::vector<Piece> wholePieces;
    whole.Feed(stream, wholePieces);
    FramedReader pieced(max);
    std::vector<Piece> piecedPieces;
    for (size_t at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const size_t step = std::min<size_t>((seed >> 16) % 16 + 1, stream.size() - at);
        pieced.Feed(stream.substr(at, step), piecedPieces);
        Check(pieced.Buffered() <= max, "never more than the bound held");
        at += step;
    }
    Check(whole.Buffered() <= max, "never more than the bound held");

    const Outcome a = Summary(wholePieces, max);
    const Outcome b = Summary(piecedPieces, max);
    Check(a.messages == expected.messages, "the messages of a plain split");
    Check(a.dropped == expected.dropped, "each run past the bound dropped once");
    Check(b.messages == expected.messages, "the same messages whatever the pieces");
    Check(b.dropped == expected.dropped, "the same drops whatever the pieces");
    Check(whole.Buffered() == tail && pieced.Buffered() == tail, "the unfinished run held");
    return 0;
}
