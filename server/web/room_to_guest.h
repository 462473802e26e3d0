#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/message_kind.h"

namespace vinylo::server::web {

using Json = nlohmann::ordered_json;

// One designed message the room sends, read: its kind and its payload (GBK).
struct RoomMessage {
    protocol::ServerKind kind;
    std::string payload;
};
std::optional<RoomMessage> ReadRoomMessage(std::string_view message);

// Chat items are what a chat view shows: lines, pictures, the queue's
// notices and covers. They carry an id and are kept for guests who join later.
bool IsChatItem(protocol::ServerKind kind);

// A UserEntry ("<" name ">" IP:port) as guests see it: {"name","address"}.
Json UserOf(std::string_view entry);

// The frame a guest gets for a designed message: chat items with `id` (and
// for lines and pictures `sender`, the sender's IP:port or empty), the rest
// without. nullopt for what a guest has no use for: the greeting's
// NameAssigned and YourAddress (the greeting becomes `welcome` and
// `users`), a NameChanged that changes nothing, and what does not read.
std::optional<Json> FrameOf(const RoomMessage& message, std::int64_t id = 0,
                            std::string_view senderUtf8 = {});

// {"type":"error","code":...,"text":...}
Json ErrorFrame(std::string_view code, std::string_view textUtf8);

// A frame as sent: compact UTF-8 JSON; bytes that are not UTF-8 are replaced.
std::string Dump(const Json& frame);

// GBK bytes as UTF-8 text for a frame.
std::string Utf8(std::string_view gbk);

}  // namespace vinylo::server::web
