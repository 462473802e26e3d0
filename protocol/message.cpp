/*
 * Joins a payload and its code with the wire separator into one message, and splits a received
 * block back into payload and code.
 */
#include "protocol/message.h"

#include "protocol/gbk.h"
#include "protocol/split.h"
#include "protocol/wire_texts.h"

namespace vinylo::protocol {

std::string Frame(std::string_view payload, std::string_view code) {
    // A zero byte would end the message early, both on the framed wire and when read back, so such
    // input yields an empty string.
    if (payload.find('\0') != std::string_view::npos || code.find('\0') != std::string_view::npos)
        return {};
    std::string message;
    message.reserve(payload.size() + wire::kCodeSeparator.size() + code.size());
    message.append(payload).append(wire::kCodeSeparator).append(code);
    return message;
}

std::optional<Message> ParseMessage(std::string_view block) {
    // Anything after the first zero byte is ignored, and so are pieces after the second.
    auto pieces = Split(TextUpToZero(block), wire::kCodeSeparator);
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    return Message{std::move(pieces[0]), std::move(pieces[1])};
}

}  // namespace vinylo::protocol
