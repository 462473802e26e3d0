#pragma once

#include <string>
#include <string_view>

// The LAN catalogue's HTTP face, as every program that talks to it sees it:
// its port, its paths, the URLs built from them and the patterns it routes
// by. The catalogue serves these; the client, the server, the web page (its
// build writes these paths into a module of its own) and tools/run.sh
// find it by them. Songs and covers are named by the song's id, never by a
// path of the machine.
//
//   POST /music/so/                    the song search (form body)
//   GET  /songs/<id>.<ext>             a song's audio file (Range requests answered)
//   GET  /covers/<id>                  its cover (PNG, JPEG, GIF or BMP as stored; drawn if none)
//   GET  /t4/appstyle/expression/ext/normal/<dir>/2018new_<name>_<variant>.png   emoticons
//   GET  /avatars/default.png, /avatars/operator.png, /avatars/robot.png
//   GET  /avatars/<name>.png           the drawn avatars a guest may pick
//   POST /pictures/                    upload one picture (the body is the image)
//   GET  /pictures/<hash>.png | .jpg   an uploaded picture
//   GET  /                             the web room's page (guests with a phone)
//   GET  /web/<file>                   its scripts and styles
//   GET  /config.json                  where the room is, the avatars, the emoticons
//   GET  /qr.png                       the page's address as a QR code
namespace vinylo::protocol::catalog_api {

// Clients find the catalogue on the server's machine at this port.
inline constexpr int kDefaultPort = 8080;

inline constexpr std::string_view kSearchPath = "/music/so/";
inline constexpr std::string_view kSongsPath = "/songs/";
inline constexpr std::string_view kCoversPath = "/covers/";
// The emoticon host's layout, which the catalogue serves too.
inline constexpr std::string_view kEmoticonsPath = "/t4/appstyle/expression/ext/normal/";
inline constexpr std::string_view kAvatarsPath = "/avatars/";
inline constexpr std::string_view kDefaultAvatarPath = "/avatars/default.png";
inline constexpr std::string_view kOperatorAvatarPath = "/avatars/operator.png";
inline constexpr std::string_view kRobotAvatarPath = "/avatars/robot.png";
inline constexpr std::string_view kPicturesPath = "/pictures/";
inline constexpr std::string_view kPagePath = "/";
inline constexpr std::string_view kPageFilesPath = "/web/";
inline constexpr std::string_view kConfigPath = "/config.json";
inline constexpr std::string_view kQrPath = "/qr.png";

// The patterns the catalogue routes by (regular expressions over the whole
// path; the groups are what the handlers read).
inline constexpr std::string_view kSearchRoute = "/music/so/?";
inline constexpr std::string_view kSongRoute = "/songs/([0-9a-f]{16})(\\.[A-Za-z0-9]{1,5})?";
inline constexpr std::string_view kCoverRoute = "/covers/([0-9a-f]{16})";
inline constexpr std::string_view kEmoticonRoute =
    "/t4/appstyle/expression/ext/normal/([0-9a-f]{2})/2018new_([a-z0-9]+)_([a-z]+)\\.png";
inline constexpr std::string_view kAvatarRoute = "/avatars/([a-z]{1,16})\\.png";
inline constexpr std::string_view kPictureUploadRoute = "/pictures/?";
inline constexpr std::string_view kPictureRoute = "/pictures/([0-9a-f]{32}\\.(png|jpg))";
inline constexpr std::string_view kPageFileRoute = "/web/([A-Za-z0-9_/-]{1,100}\\.[a-z]{2,4})";

static_assert(kSearchRoute.starts_with(kSearchPath.substr(0, kSearchPath.size() - 1)));
static_assert(kSongRoute.starts_with(kSongsPath));
static_assert(kCoverRoute.starts_with(kCoversPath));
static_assert(kEmoticonRoute.starts_with(kEmoticonsPath));
static_assert(kAvatarRoute.starts_with(kAvatarsPath));
static_assert(kDefaultAvatarPath.starts_with(kAvatarsPath));
static_assert(kOperatorAvatarPath.starts_with(kAvatarsPath));
static_assert(kRobotAvatarPath.starts_with(kAvatarsPath));
static_assert(kPictureUploadRoute.starts_with(kPicturesPath.substr(0, kPicturesPath.size() - 1)));
static_assert(kPictureRoute.starts_with(kPicturesPath));
static_assert(kPageFileRoute.starts_with(kPageFilesPath));

// "http://" + host + ":" + port, no trailing slash.
std::string BaseUrl(std::string_view host, int port = kDefaultPort);

// `path` on the catalogue at `base` ("http://host[:port]"; trailing slashes
// are ignored).
std::string UrlOf(std::string_view base, std::string_view path);

// "/songs/<id>.<ext>", or "/songs/<id>" without an extension.
std::string SongPath(std::string_view id, std::string_view extension);
std::string CoverPath(std::string_view id);          // "/covers/<id>"
std::string AvatarPath(std::string_view name);       // "/avatars/<name>.png"
std::string PicturePath(std::string_view fileName);  // "/pictures/<fileName>"
// "/t4/appstyle/expression/ext/normal/<dir>/2018new_<name>_<variant>.png"
std::string EmoticonPath(std::string_view dir, std::string_view name, std::string_view variant);

}  // namespace vinylo::protocol::catalog_api
