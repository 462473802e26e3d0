#pragma once

#include <string>
#include <string_view>

#include "catalog/song.h"

namespace vinylo::catalog {

// Where everything lives on the catalogue, and the absolute URLs the answers
// carry. Songs and covers are named by the song's id, never by a path of the
// machine.
//
//   POST /music/so/                    the song search (form body)
//   GET  /songs/<id>.<ext>             a song's audio file (Range requests answered)
//   GET  /covers/<id>                  its cover (PNG, JPEG, GIF or BMP as stored; drawn if none)
//   GET  /t4/appstyle/expression/ext/normal/<dir>/2018new_<name>_<variant>.png   emoticons
//   GET  /avatars/default.png, /avatars/operator.png, /avatars/robot.png
//   POST /pictures/                    upload one picture (the body is the image)
//   GET  /pictures/<hash>.png | .jpg   an uploaded picture
//   GET  /                             the web room's page (guests with a phone)
//   GET  /web/<file>                   its scripts and styles
//   GET  /config.json                  where the room is, the avatars, the emoticons
//   GET  /qr.png                       the page's address as a QR code
//   GET  /avatars/<name>.png           the drawn avatars a guest may pick
class CatalogUrls {
public:
    static constexpr std::string_view kSearchPath = "/music/so/";
    static constexpr std::string_view kDefaultAvatarPath = "/avatars/default.png";
    static constexpr std::string_view kOperatorAvatarPath = "/avatars/operator.png";
    static constexpr std::string_view kRobotAvatarPath = "/avatars/robot.png";
    static constexpr std::string_view kPicturesPath = "/pictures/";
    static constexpr std::string_view kConfigPath = "/config.json";
    static constexpr std::string_view kQrPath = "/qr.png";

    // The base of every URL in an answer: `publicUrl` when given (without a
    // trailing "/"), else "http://" + the request's Host header when that is a
    // plain host name or address with an optional port, else the address the
    // request came in on.
    static std::string Base(std::string_view publicUrl, std::string_view hostHeader,
                            std::string_view localAddress, int localPort);

    // Whether an Origin header names the catalogue itself: the page that sent
    // the request was loaded from the public URL, from the host the request
    // names (the LAN address, a host name ...), or from the address it came in
    // on. "null" and anything that is not a plain http origin are not.
    static bool IsOwnOrigin(std::string_view origin, std::string_view publicUrl,
                            std::string_view hostHeader, std::string_view localAddress,
                            int localPort);

    static std::string SongUrl(std::string_view base, const Song& song);
    static std::string CoverUrl(std::string_view base, const Song& song);
    static std::string PictureUrl(std::string_view base, std::string_view fileName);

    // "http://host[:port]" with nothing after it, or an empty text when `url` is not
    // one (used to check --public-url).
    static std::string NormalisedBase(std::string_view url);

    // "ws://host[:port]/" (or wss://) with nothing after it, or an empty text
    // when `url` is not one (used to check --room).
    static std::string NormalisedRoomUrl(std::string_view url);

    // A Host header value that is safe to put into a URL.
    static bool PlainHost(std::string_view host);
};

}  // namespace vinylo::catalog
