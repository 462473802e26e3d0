#pragma once

#include <QByteArray>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vinylo::catalog {

class BoundedHttpServer;

// The web room's page, for guests with a phone: the page at "/", its scripts
// and styles under "/web/" (built into the program), "/config.json" (where
// the room is, the avatars to choose from, the emoticons) and "/qr.png" (the
// page's address as a QR code). The page, its files, its config and the
// avatars are answered from memory on the connections' thread; the QR code on
// a worker. Safe on any thread.
class GuestPage {
public:
    struct Options {
        std::string publicUrl;  // "http://host:port" for the URLs in answers; empty: from Host
        std::string roomUrl;    // "ws://host:port/"; empty: port 8081 on the host asked for
    };
    static constexpr int kDefaultRoomPort = 8081;
    static constexpr int kQrModulePixels = 8;

    explicit GuestPage(Options options);

    // Adds the routes to `server`, after the catalogue's own.
    void Route(BoundedHttpServer& server);

    // The page's address as guests should open it: --public-url, else this
    // machine's LAN address at `localPort`.
    std::string PageAddress(int localPort) const;

private:
    struct File {
        QByteArray bytes;
        std::string type;
        std::string etag;
    };

    void ServeFile(const std::string& name, const httplib::Request& request,
                   httplib::Response& response) const;
    void ServeConfig(const httplib::Request& request, httplib::Response& response) const;
    void ServeQr(const httplib::Request& request, httplib::Response& response);
    std::string BaseOf(const httplib::Request& request) const;
    std::string RoomFor(const httplib::Request& request) const;

    const Options options_;
    std::map<std::string, File> files_;  // by path below the page's folder, e.g. "js/app.js"

    std::mutex qrMutex_;
    std::string qrAddress_;
    QByteArray qrPng_;
};

}  // namespace vinylo::catalog
