/*
 * Serves the guest web page and what it needs. The constructor loads every file under the built-in
 * resource folder into memory, with its type and ETag. Route registers handlers that answer from
 * that map, build a JSON config from the request's Host, return drawn avatars and encode the page
 * address as a QR image. The config and room address follow the name the browser used unless the
 * options fix them. The QR image is cached under a mutex, keyed by the address it encodes, and its
 * handler is registered with Get rather than GetQuick.
 */
#include "catalog/guest_page.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <nlohmann/json.hpp>

#include "catalog/bounded_http_server.h"
#include "catalog/catalog_urls.h"
#include "catalog/drawn_pictures.h"
#include "platform/lan_address.h"
#include "protocol/catalog_api.h"
#include "ui/drawn_avatars.h"
#include "ui/emoticon_table.h"
#include "ui/qr_code.h"

namespace vinylo::catalog {
namespace {

namespace api = protocol::catalog_api;

// Where the build puts the page's files (see catalog/CMakeLists.txt).
constexpr char kResourceRoot[] = ":/web/";
constexpr char kIndex[] = "index.html";

// The page runs only its own scripts and styles; pictures may come from
// wherever a guest's avatar is; it talks to its catalogue and the room.
constexpr char kPagePolicy[] =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src * data: blob:; "
    "connect-src 'self' ws: wss:; object-src 'none'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'none'";

std::string TypeOf(const std::string& name) {
    static const std::map<std::string, std::string> kTypes = {
        {"html", "text/html; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"}};
    // The extension after the last dot picks the type; a name with no dot is looked up whole and,
    // like an unknown extension, gets application/octet-stream.
    const auto found = kTypes.find(name.substr(name.rfind('.') + 1));
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// "host" of "http://host[:port]" (an IPv6 address keeps its brackets).
std::string HostOf(const std::string& base) {
    std::string host = base.substr(base.find("://") + 3);
    const size_t end = host.front() == '[' ? host.find(']') + 1 : host.find(':');
    return end == std::string::npos ? host : host.substr(0, end);
}

}  // namespace

GuestPage::GuestPage(Options options) : options_(std::move(options)) {
    QDirIterator it(QString::fromLatin1(kResourceRoot), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Strips the six characters of ":/web/", so ":/web/js/app.js" is stored as "js/app.js",
        // the form ServeFile is asked for.
        const std::string name = file.fileName().mid(int(sizeof kResourceRoot) - 1).toStdString();
        File entry;
        entry.bytes = file.readAll();
        entry.type = TypeOf(name);
        // The ETag is the first 20 hex digits of the content's SHA-1, quoted, so it changes
        // whenever a rebuilt file's bytes change.
        entry.etag = "\"" +
                     QCryptographicHash::hash(entry.bytes, QCryptographicHash::Sha1)
                         .toHex()
                         .left(20)
                         .toStdString() +
                     "\"";
        files_.emplace(name, std::move(entry));
    }
}

void GuestPage::Route(BoundedHttpServer& server) {
    using httplib::Request;
    using httplib::Response;
    constexpr auto kHandled = BoundedHttpServer::HandlerResponse::Handled;
    server.GetQuick(std::string(api::kPagePath), [this](const Request& q, Response& r) {
        ServeFile(kIndex, q, r);
        return kHandled;
    });
    server.GetQuick(std::string(api::kPageFileRoute), [this](const Request& q, Response& r) {
        // The route's first capture group is the file's path below the folder.
        ServeFile(q.matches[1].str(), q, r);
        return kHandled;
    });
    server.GetQuick(std::string(api::kConfigPath), [this](const Request& q, Response& r) {
        ServeConfig(q, r);
        return kHandled;
    });
    server.Get(std::string(api::kQrPath), [this](const Request& q, Response& r) { ServeQr(q, r); });
    server.GetQuick(std::string(api::kAvatarRoute), [](const Request& q, Response& r) {
        const QByteArray png = DrawnPictures::Avatar(q.matches[1].str());
        // An unknown avatar name gives an empty PNG from DrawnPictures::Avatar, which becomes a
        // 404.
        if (png.isEmpty())
            r.status = 404;
        else
            r.set_content(png.toStdString(), "image/png");
        return kHandled;
    });
}

void GuestPage::ServeFile(const std::string& name, const httplib::Request& request,
                          httplib::Response& response) const {
    const auto found = files_.find(name);
    // Only names loaded at start-up are found in the map, and a name containing ".." is refused as
    // well.
    if (found == files_.end() || name.find("..") != std::string::npos) {
        response.status = 404;
        return;
    }
    const File& file = found->second;
    // Asked again on every load (a new build is seen at once), answered with
    // 304 when nothing changed.
    response.set_header("Cache-Control", "no-cache");
    response.set_header("ETag", file.etag);
    response.set_header("X-Content-Type-Options", "nosniff");
    if (name == kIndex) {
        response.set_header("Content-Security-Policy", kPagePolicy);
        response.set_header("Referrer-Policy", "no-referrer");
    }
    // The headers above are set before this check so that a 304 still carries the ETag and caching
    // rules.
    if (request.get_header_value("If-None-Match") == file.etag) {
        response.status = 304;
        return;
    }
    response.set_content(file.bytes.toStdString(), file.type);
}

std::string GuestPage::BaseOf(const httplib::Request& request) const {
    return CatalogUrls::Base(options_.publicUrl, request.get_header_value("Host"),
                             request.local_addr, request.local_port);
}

std::string GuestPage::RoomFor(const httplib::Request& request) const {
    if (!options_.roomUrl.empty())
        return options_.roomUrl;
    // The host the page was asked for, whatever --public-url says: that is
    // the name this browser reaches this machine by.
    const std::string asked = CatalogUrls::Base({}, request.get_header_value("Host"),
                                                request.local_addr, request.local_port);
    return "ws://" + HostOf(asked) + ":" + std::to_string(kDefaultRoomPort) + "/";
}

// Every URL in the config is built from this request's base, so a guest who reached the catalogue
// by IP address gets URLs with that address.
void GuestPage::ServeConfig(const httplib::Request& request, httplib::Response& response) const {
    const std::string base = BaseOf(request);
    nlohmann::json avatars = nlohmann::json::array();
    avatars.push_back(base + std::string(api::kDefaultAvatarPath));
    for (const std::string_view name : ui::kDrawnAvatarNames)
        avatars.push_back(base + api::AvatarPath(name));
    nlohmann::json emoticons = nlohmann::json::array();
    for (int i = 0; i < ui::kEmoticonCount; ++i)
        emoticons.push_back(ui::EmoticonAddress(i, base));
    const nlohmann::json config = {
        {"room", RoomFor(request)},
        {"default_avatar", base + std::string(api::kDefaultAvatarPath)},
        {"avatars", std::move(avatars)},
        {"emoticons", std::move(emoticons)},
    };
    // The answer depends on each request's Host header, so it is never stored.
    response.set_header("Cache-Control", "no-store");
    response.set_content(config.dump(), "application/json; charset=utf-8");
}

std::string GuestPage::PageAddress(int localPort) const {
    if (!options_.publicUrl.empty())
        return options_.publicUrl + "/";
    // Without a public URL the address is this machine's LAN address with the port the request
    // arrived on.
    return "http://" + platform::LanAddress().toStdString() + ":" + std::to_string(localPort) + "/";
}

void GuestPage::ServeQr(const httplib::Request& request, httplib::Response& response) {
    const std::string address = PageAddress(request.local_port);
    QByteArray png;
    {
        std::lock_guard lock(qrMutex_);
        // The image is redrawn only when the address differs from the cached one, for example a
        // different local port; otherwise the cached PNG is copied out under the lock.
        if (address != qrAddress_) {
            qrAddress_ = address;
            qrPng_ = DrawnPictures::Png(
                ui::QrCode::Encode(QByteArray::fromStdString(address)).ToImage(kQrModulePixels));
        }
        png = qrPng_;
    }
    response.set_header("Cache-Control", "no-cache");
    response.set_content(png.toStdString(), "image/png");
}

}  // namespace vinylo::catalog
