/*
 * Turns messages the room sends to its clients into JSON frames for web guests. ReadRoomMessage
 * parses a wire message and maps its code to a ServerKind. FrameOf then picks a builder by kind,
 * converting every GBK text to UTF-8 through Utf8. Chat items carry the caller's id and sender,
 * user entries are split by UserOf, and two kinds produce no frame. Dump turns a frame into text,
 * replacing invalid UTF-8 instead of throwing.
 */
#include "server/web/room_to_guest.h"

#include <algorithm>
#include <cctype>

#include "protocol/gbk.h"
#include "protocol/message.h"
#include "protocol/server_messages.h"
#include "protocol/wire_texts.h"

namespace vinylo::server::web {
namespace {

using protocol::ServerKind;

Json Typed(const char* type) {
    Json frame = Json::object();
    frame["type"] = type;
    return frame;
}

Json Notice(std::int64_t id, const char* kind, std::string_view text) {
    Json frame = Typed("notice");
    frame["id"] = id;
    frame["kind"] = kind;
    frame["text"] = Utf8(text);
    return frame;
}

// The server address a ChatText names (a client connects to an IPv4
// address; the operator's lines name "127.0.0.1:800").
bool IsAddressText(std::string_view text) {
    return text.find('.') != std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
           });
}

// A ChatLine as a guest reads it: the avatar up to the first "ouu", then
// the nickname up to the first "<" that opens an address text (an IPv4
// address, maybe with a port) closed by ">", then all the rest is the text.
// So "<" and ">" in a nickname or a text stay where they are (a desktop
// client reads the line up to the next "<"). A line without such an
// address is read as a desktop client reads it.
std::optional<protocol::ChatLineFields> ReadChatLine(std::string_view payload) {
    const auto avatarEnd = payload.find(protocol::wire::kLineAvatarEnd);
    if (avatarEnd != std::string_view::npos) {
        const std::string_view rest =
            payload.substr(avatarEnd + protocol::wire::kLineAvatarEnd.size());
        // Each "<" after the avatar is tried in turn, paired with the nearest ">" after it, until
        // the part between them is an address text.
        for (auto open = rest.find(protocol::wire::kLineNicknameEnd);
             open != std::string_view::npos;
             open = rest.find(protocol::wire::kLineNicknameEnd, open + 1)) {
            const auto close = rest.find(protocol::wire::kLineAddressEnd, open + 1);
            // With no ">" after this "<", none can follow a later "<" either, so the search stops.
            if (close == std::string_view::npos)
                break;
            const std::string_view address = rest.substr(open + 1, close - open - 1);
            if (IsAddressText(address)) {
                return protocol::ChatLineFields{
                    .avatarUrl = std::string(payload.substr(0, avatarEnd)),
                    .nickname = std::string(rest.substr(0, open)),
                    .address = std::string(address),
                    .text = std::string(rest.substr(close + 1)),
                };
            }
        }
    }
    // A line without the avatar marker, or without an enclosed address, falls back to the shared
    // parser.
    return protocol::ParseChatLine(payload);
}

std::optional<Json> ChatFrame(std::string_view payload, std::int64_t id, std::string_view sender) {
    const auto line = ReadChatLine(payload);
    if (!line)
        return std::nullopt;
    Json frame = Typed("chat");
    frame["id"] = id;
    frame["avatar"] = Utf8(line->avatarUrl);
    frame["nickname"] = Utf8(line->nickname);
    // sender is written as given, already UTF-8, unlike the fields taken from the payload.
    frame["sender"] = sender;
    frame["text"] = Utf8(line->text);
    return frame;
}

std::optional<Json> PictureFrame(std::string_view payload, std::int64_t id,
                                 std::string_view sender) {
    const auto line = protocol::ParsePictureLine(payload);
    if (!line)
        return std::nullopt;
    Json frame = Typed("picture");
    frame["id"] = id;
    frame["url"] = Utf8(line->pictureUrl);
    frame["avatar"] = Utf8(line->avatarUrl);
    frame["nickname"] = Utf8(line->nickname);
    frame["sender"] = sender;
    return frame;
}

std::optional<Json> NameChangedFrame(std::string_view payload) {
    const auto change = protocol::ParseNameChanged(payload);
    // After every chat line the room says the sender's name again; a guest
    // only needs to hear when it is a new one.
    if (!change || change->oldEntry == change->newEntry)
        return std::nullopt;
    Json frame = Typed("name_changed");
    frame["old"] = UserOf(change->oldEntry);
    frame["new"] = UserOf(change->newEntry);
    return frame;
}

Json UserFrame(const char* type, std::string_view entry) {
    Json frame = Typed(type);
    frame["user"] = UserOf(entry);
    return frame;
}

}  // namespace

std::string Utf8(std::string_view gbk) {
    return protocol::GbkToUtf8(gbk);
}

std::optional<RoomMessage> ReadRoomMessage(std::string_view message) {
    auto parsed = protocol::ParseMessage(message);
    // A message that does not parse, or whose code is not a known server kind, gives nullopt.
    if (!parsed)
        return std::nullopt;
    const auto kind = protocol::ServerKindFromCode(parsed->code);
    if (!kind)
        return std::nullopt;
    return RoomMessage{*kind, std::move(parsed->payload)};
}

// These are the six kinds that FrameOf stamps with an id.
bool IsChatItem(ServerKind kind) {
    switch (kind) {
        case ServerKind::ChatLine:
        case ServerKind::PictureLine:
        case ServerKind::NowPlaying:
        case ServerKind::QueueLow:
        case ServerKind::SongCut:
        case ServerKind::CoverPicture:
            return true;
        default:
            return false;
    }
}

Json UserOf(std::string_view entry) {
    // The address never holds ">"; the name may.
    std::string_view name;
    std::string_view address = entry;
    const auto start = entry.find(protocol::wire::kEntryNameStart);
    const auto end = entry.rfind(protocol::wire::kEntryNameEnd);
    if (start == 0 && end != std::string_view::npos) {
        name = entry.substr(1, end - 1);
        address = entry.substr(end + 1);
    }
    Json user = Json::object();
    user["name"] = Utf8(name);
    user["address"] = Utf8(address);
    return user;
}

std::optional<Json> FrameOf(const RoomMessage& message, std::int64_t id,
                            std::string_view senderUtf8) {
    const std::string& payload = message.payload;
    switch (message.kind) {
        case ServerKind::ChatLine:
            return ChatFrame(payload, id, senderUtf8);
        case ServerKind::PictureLine:
            return PictureFrame(payload, id, senderUtf8);
        case ServerKind::NowPlaying:
            // Notices take the raw GBK payload; Notice converts it itself.
            return Notice(id, "now_playing", payload);
        case ServerKind::QueueLow:
            return Notice(id, "queue_low", payload);
        case ServerKind::SongCut:
            return Notice(id, "song_cut", payload);
        case ServerKind::CoverPicture: {
            Json frame = Typed("cover");
            frame["id"] = id;
            frame["url"] = Utf8(payload);
            return frame;
        }
        case ServerKind::UserPresent:
            return UserFrame("user_present", payload);
        case ServerKind::UserGone:
            return UserFrame("user_gone", payload);
        case ServerKind::NameChanged:
            return NameChangedFrame(payload);
        case ServerKind::Announcement: {
            Json frame = Typed("announcement");
            frame["text"] = Utf8(payload);
            return frame;
        }
        case ServerKind::Muted:
            return Typed("muted");
        case ServerKind::Unmuted:
            return Typed("unmuted");
        case ServerKind::NameAssigned:
        // No frame is built for these kinds.
        case ServerKind::YourAddress:
            return std::nullopt;
    }
    // Reached only for a kind value outside the listed enumerators.
    return std::nullopt;
}

Json ErrorFrame(std::string_view code, std::string_view textUtf8) {
    Json frame = Typed("error");
    frame["code"] = code;
    frame["text"] = textUtf8;
    return frame;
}

std::string Dump(const Json& frame) {
    // Compact output with non-ASCII kept as UTF-8; invalid UTF-8 from a conversion is replaced
    // instead of making dump throw.
    return frame.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vinylo::server::web
