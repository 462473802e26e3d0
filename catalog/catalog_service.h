#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "catalog/bounded_http_server.h"
#include "catalog/cover_cache.h"
#include "catalog/guest_page.h"

namespace vinylo::catalog {

class PictureStore;
class SongLibrary;

// The catalogue's HTTP face (the URL layout is in catalog_urls.h): the song
// search, the songs and their covers, the emoticons and avatars, and picture
// uploads. Requests run on the server's own worker threads; they read the
// library's current index and never wait for a scan.
class CatalogService {
public:
    struct Options {
        std::string publicUrl;  // "http://host:port" for the URLs in answers; empty: from Host
        BoundedHttpServer::Limits limits;
        int uploadsPerMinute = 30;  // per client address
        std::string roomUrl = {};   // the web room's "ws://host:port/"; empty: the default
        int64_t coverCacheBytes = CoverCache::kDefaultCapBytes;
    };

    // `library` and `pictures` must outlive the service.
    CatalogService(const SongLibrary& library, PictureStore& pictures, Options options);
    ~CatalogService();
    CatalogService(const CatalogService&) = delete;
    CatalogService& operator=(const CatalogService&) = delete;

    // Binds `address` and `port` (0: any free port) and serves from a thread of
    // its own; false when the address cannot be bound.
    bool Start(const std::string& address, int port);
    void Stop();
    int port() const { return port_; }

private:
    void Route();
    httplib::Server::HandlerResponse Check(const httplib::Request& request,
                                           httplib::Response& response) const;
    void Search(const httplib::Request& request, httplib::Response& response) const;
    void ServeSong(const httplib::Request& request, httplib::Response& response) const;
    httplib::Server::HandlerResponse QuickCover(const httplib::Request& request,
                                                httplib::Response& response);
    void ServeCover(const httplib::Request& request, httplib::Response& response);
    static void SendCover(const httplib::Request& request, httplib::Response& response,
                          const CoverCache::Cover* cover);
    void ServeEmoticon(const httplib::Request& request, httplib::Response& response) const;
    void Upload(const httplib::Request& request, httplib::Response& response);
    void ServePicture(const httplib::Request& request, httplib::Response& response) const;
    std::string BaseOf(const httplib::Request& request) const;
    bool UploadAllowed(const std::string& peer);

    const SongLibrary& library_;
    PictureStore& pictures_;
    const Options options_;
    CoverCache covers_;
    BoundedHttpServer server_;
    GuestPage guestPage_;
    std::thread thread_;
    int port_ = 0;

    std::mutex uploadsMutex_;
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> uploads_;
};

}  // namespace vinylo::catalog
