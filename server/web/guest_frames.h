#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vinylo::server::web {

// One frame from a guest, read. Texts are UTF-8, exactly as sent.
struct JoinFrame {
    std::int64_t version = 0;
    std::string nickname;
    std::string avatar;
};
struct ChatFrame {
    std::string text;
};
struct PictureFrame {
    std::string url;
};
struct RequestFrame {
    std::string title;
    std::string singer;
    std::string url;
    std::string cover;
};
struct CutFrame {};
// A type this server does not know (a newer page): ignored.
struct UnknownFrame {};
// Not a JSON object, no type, or a field its type needs is missing, is not
// of its kind, or holds a zero character: dropped.
struct MalformedFrame {};

using GuestFrame = std::variant<MalformedFrame, UnknownFrame, JoinFrame, ChatFrame, PictureFrame,
                                RequestFrame, CutFrame>;

// Reads one text frame. Fields a type does not need are ignored.
GuestFrame ReadGuestFrame(std::string_view utf8);

}  // namespace vinylo::server::web
