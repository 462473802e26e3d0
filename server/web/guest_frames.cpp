/*
 * Turns one text frame from a web guest into a GuestFrame. The JSON is parsed without exceptions,
 * and its "type" string picks a reader. Each reader takes the fields its type needs through Text
 * and returns MalformedFrame when any of them is missing, is not a string, or holds a zero
 * character. An unrecognised type becomes UnknownFrame, and a cut needs no fields at all.
 */
#include "server/web/guest_frames.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace vinylo::server::web {
namespace {

using Json = nlohmann::json;

// A text field: present, a string, and without a zero character (the room's
// messages end at the first one).
std::optional<std::string> Text(const Json& frame, const char* name) {
    const auto it = frame.find(name);
    if (it == frame.end() || !it->is_string())
        return std::nullopt;
    std::string text = it->get<std::string>();
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    return text;
}

GuestFrame ReadJoin(const Json& frame) {
    const auto version = frame.find("version");
    // is_number_integer rejects floating values, so a version of 1.5 or 1.0 makes the whole join
    // malformed.
    if (version == frame.end() || !version->is_number_integer())
        return MalformedFrame{};
    auto nickname = Text(frame, "nickname");
    auto avatar = Text(frame, "avatar");
    if (!nickname || !avatar)
        return MalformedFrame{};
    return JoinFrame{version->get<std::int64_t>(), std::move(*nickname), std::move(*avatar)};
}

GuestFrame ReadRequest(const Json& frame) {
    auto title = Text(frame, "title");
    auto singer = Text(frame, "singer");
    auto url = Text(frame, "url");
    auto cover = Text(frame, "cover");
    if (!title || !singer || !url || !cover)
        return MalformedFrame{};
    return RequestFrame{std::move(*title), std::move(*singer), std::move(*url), std::move(*cover)};
}

}  // namespace

GuestFrame ReadGuestFrame(std::string_view utf8) {
    // A parse failure yields a discarded value, which is not an object, so bad JSON lands in
    // MalformedFrame without any exception.
    const Json frame = Json::parse(utf8, nullptr, /*allow_exceptions=*/false);
    if (!frame.is_object())
        return MalformedFrame{};
    const auto type = Text(frame, "type");
    if (!type)
        return MalformedFrame{};
    if (*type == "join")
        return ReadJoin(frame);
    if (*type == "chat") {
        auto text = Text(frame, "text");
        return text ? GuestFrame(ChatFrame{std::move(*text)}) : GuestFrame(MalformedFrame{});
    }
    if (*type == "picture") {
        auto url = Text(frame, "url");
        return url ? GuestFrame(PictureFrame{std::move(*url)}) : GuestFrame(MalformedFrame{});
    }
    if (*type == "request")
        return ReadRequest(frame);
    if (*type == "cut")
        return CutFrame{};
    return UnknownFrame{};
}

}  // namespace vinylo::server::web
