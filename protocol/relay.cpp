#include "protocol/relay.h"

#include "protocol/field_reader.h"
#include "protocol/split.h"
#include "protocol/wire_texts.h"

namespace vinylo::protocol {
namespace {

// Pieces joined after their markers are cut out can meet in a "|||" (a
// nickname ending in "|" before a text starting with "||"), or end in "|"
// that runs into the "|||" before the code. Every reader would take the
// message's code from there, so such a relay is never sent.
bool ReadsBackWhole(std::string_view relayed) {
    std::string framed(relayed);
    framed += wire::kCodeSeparator;
    const auto pieces = SplitFields(framed, wire::kCodeSeparator);
    return pieces.size() == 2 && pieces[0] == relayed;
}

}  // namespace

std::optional<ChatRelay> RelayChatText(std::string_view payload) {
    const auto a = SplitAtMarker(payload, wire::kRelayTextMarker);
    if (!a)
        return std::nullopt;
    const auto b = SplitAtMarker(a->first, wire::kRelayAddressMarker);
    if (!b)
        return std::nullopt;
    const auto c = SplitAtMarker(b->first, wire::kRelayAvatarMarker);
    if (!c)
        return std::nullopt;
    ChatRelay relay;
    relay.chatLinePayload = c->first + c->second + b->second + a->second;
    relay.nickname = c->second;
    relay.logHeader = c->second + b->second;
    relay.logBody = a->second;
    if (!ReadsBackWhole(relay.chatLinePayload))
        return std::nullopt;
    return relay;
}

std::optional<std::string> RelayPictureShare(std::string_view payload) {
    const auto a = SplitAtMarker(payload, wire::kRelayAvatarMarker);
    if (!a)
        return std::nullopt;
    const auto b = SplitAtMarker(a->first, wire::kRelayPictureMarker);
    if (!b)
        return std::nullopt;
    std::string line = b->first + b->second + a->second;
    if (!ReadsBackWhole(line))
        return std::nullopt;
    return line;
}

}  // namespace vinylo::protocol
