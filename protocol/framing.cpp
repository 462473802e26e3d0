/*
 * Builds the framing agreement's hello and answer, and splits a zero-ended byte stream into
 * messages. An unfinished message is kept between Feed calls, and one that grows past the bound is
 * dropped.
 */
#include "protocol/framing.h"

#include "protocol/message.h"

namespace vinylo::protocol::framing {

std::string HelloMessage() {
    return Frame(kAgreementText, kHelloCode);
}

std::string AcceptMessage() {
    return Frame(kAgreementText, kAcceptCode);
}

bool IsHello(std::string_view block) {
    // Compared with the whole built hello, so extra bytes or another code do not count.
    return block == HelloMessage();
}

bool CanFrame(std::string_view message) {
    return !message.empty() && message.find(kEnd) == std::string_view::npos;
}

void FramedReader::Feed(std::string_view bytes, std::vector<Piece>& out) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find(kEnd);
        const std::string_view run = bytes.substr(0, end);
        if (skipping_) {
            // The rest of a dropped message: nothing of it is kept.
        } else if (partial_.size() + run.size() > maxMessageBytes_) {
            // Reported once, with the size seen so far: with a bound of 10, 8 bytes held and a
            // 5-byte run, the drop reports 13. skipping_ then sends the rest of that message to
            // the first branch.
            out.push_back({Piece::Kind::TooLarge, {}, partial_.size() + run.size()});
            partial_.clear();
            partial_.shrink_to_fit();
            skipping_ = true;
        } else if (end != std::string_view::npos && partial_.empty()) {
            if (!run.empty())
                out.push_back({Piece::Kind::Message, std::string(run), run.size()});
        } else {
            partial_.append(run);
            if (end != std::string_view::npos) {
                const std::size_t size = partial_.size();
                out.push_back({Piece::Kind::Message, std::move(partial_), size});
                partial_.clear();
            }
        }
        if (end == std::string_view::npos)
            return;
        // The zero byte ends any dropped message, so skipping stops there.
        skipping_ = false;
        bytes.remove_prefix(end + 1);
    }
}

}  // namespace vinylo::protocol::framing
