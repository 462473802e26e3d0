#include "catalog/catalog_service.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "catalog/byte_range.h"
#include "catalog/catalog_urls.h"
#include "catalog/cover_art.h"
#include "catalog/drawn_pictures.h"
#include "catalog/library_file.h"
#include "catalog/picture_store.h"
#include "catalog/search_form.h"
#include "catalog/song_library.h"
#include "ui/emoticon_table.h"

namespace vinylo::catalog {
namespace {

constexpr char kJson[] = "application/json; charset=utf-8";
constexpr size_t kChunkBytes = 64 << 10;

void Refuse(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(nlohmann::json{{"error", why}}.dump(), kJson);
}

std::string AudioType(const std::string& relativePath) {
    static const std::map<std::string, std::string> kTypes = {
        {"mp3", "audio/mpeg"},  {"flac", "audio/flac"},    {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},   {"opus", "audio/ogg"},     {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},   {"wav", "audio/wav"},      {"aif", "audio/aiff"},
        {"aiff", "audio/aiff"}, {"wma", "audio/x-ms-wma"}, {"mka", "audio/x-matroska"}};
    const size_t dot = relativePath.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : relativePath.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = kTypes.find(ext);
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// Bodies are bounded before a byte of them is read: the search form by its
// own limit, an upload by the picture limit. A POST must say its length.
httplib::Server::HandlerResponse CheckBody(const httplib::Request& request,
                                           httplib::Response& response) {
    if (request.method != "POST")
        return httplib::Server::HandlerResponse::Unhandled;
    const bool search = request.path.rfind("/music/so", 0) == 0;
    const size_t limit = search ? SearchForm::kMaxBodyBytes : PictureStore::kMaxUploadBytes;
    const std::string length = request.get_header_value("Content-Length");
    size_t bytes = 0;
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
    if (length.empty() || request.has_header("Transfer-Encoding")) {
        Refuse(response, 411, "a request body needs a Content-Length");
    } else if (error != std::errc() || end != length.data() + length.size() || bytes > limit) {
        Refuse(response, 413, "the request body is too large");
    } else {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    response.set_header("Connection", "close");
    BoundedHttpServer::CloseAfterAnswer();
    return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

CatalogService::CatalogService(const SongLibrary& library, PictureStore& pictures, Options options)
    : library_(library),
      pictures_(pictures),
      options_(std::move(options)),
      server_(options_.limits),
      guestPage_({.publicUrl = options_.publicUrl, .roomUrl = options_.roomUrl}) {
    Route();
}

CatalogService::~CatalogService() {
    Stop();
}

void CatalogService::Route() {
    using httplib::Request;
    using httplib::Response;
    server_.set_payload_max_length(static_cast<size_t>(PictureStore::kMaxUploadBytes));
    server_.set_tcp_nodelay(true);
    // Only for the Keep-Alive header's figures; the bounded server enforces them.
    server_.set_keep_alive_max_count(options_.limits.requestsPerConnection);
    server_.set_keep_alive_timeout(std::max<time_t>(
        1, std::chrono::duration_cast<std::chrono::seconds>(options_.limits.idleTime).count()));
    server_.set_pre_routing_handler(CheckBody);
    server_.set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        Refuse(response, 500, "internal error");
    });
    server_.Post("/music/so/?", [this](const Request& q, Response& r) { Search(q, r); });
    server_.Get("/songs/([0-9a-f]{16})(\\.[A-Za-z0-9]{1,5})?",
                [this](const Request& q, Response& r) { ServeSong(q, r); });
    server_.Get("/covers/([0-9a-f]{16})",
                [this](const Request& q, Response& r) { ServeCover(q, r); });
    server_.Get(
        "/t4/appstyle/expression/ext/normal/([0-9a-f]{2})/2018new_([a-z0-9]+)_([a-z]+)\\.png",
        [this](const Request& q, Response& r) { ServeEmoticon(q, r); });
    server_.Get(std::string(CatalogUrls::kDefaultAvatarPath), [](const Request&, Response& r) {
        r.set_content(DrawnPictures::DefaultAvatar().toStdString(), "image/png");
    });
    server_.Get(std::string(CatalogUrls::kOperatorAvatarPath), [](const Request&, Response& r) {
        r.set_content(DrawnPictures::OperatorAvatar().toStdString(), "image/png");
    });
    server_.Post("/pictures/?", [this](const Request& q, Response& r) { Upload(q, r); });
    server_.Get("/pictures/([0-9a-f]{32}\\.(png|jpg))",
                [this](const Request& q, Response& r) { ServePicture(q, r); });
    guestPage_.Route(server_);
}

bool CatalogService::Start(const std::string& address, int port) {
    const int bound = server_.Bind(address, port);
    if (bound <= 0)
        return false;
    port_ = bound;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return true;
}

void CatalogService::Stop() {
    if (!thread_.joinable())
        return;
    server_.stop();
    thread_.join();
}

std::string CatalogService::BaseOf(const httplib::Request& request) const {
    return CatalogUrls::Base(options_.publicUrl, request.get_header_value("Host"),
                             request.local_addr, request.local_port);
}

void CatalogService::Search(const httplib::Request& request, httplib::Response& response) const {
    const SearchForm form = SearchForm::Parse(request.body);
    const std::shared_ptr<const SongIndex> index = library_.index();
    const SongIndex::Page page = index->Search(form.input, form.page);
    const std::string base = BaseOf(request);
    nlohmann::json data = nlohmann::json::array();
    for (const Song* song : page.songs) {
        data.push_back({{"title", song->title},
                        {"author", song->singer},
                        {"url", CatalogUrls::SongUrl(base, *song)},
                        {"pic", CatalogUrls::CoverUrl(base, *song)}});
    }
    const nlohmann::json answer = {{"data", std::move(data)}};
    response.set_content(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         kJson);
}

void CatalogService::ServeSong(const httplib::Request& request, httplib::Response& response) const {
    const std::shared_ptr<const SongIndex> index = library_.index();
    const Song* song = index->Find(request.matches[1].str());
    std::optional<LibraryFile> opened =
        song ? LibraryFile::Open(library_.root(), song->relativePath) : std::nullopt;
    if (!opened) {
        Refuse(response, 404, "no such song");
        return;
    }
    auto file = std::make_shared<LibraryFile>(std::move(*opened));
    const int64_t size = file->size();
    const ByteRange range = ByteRange::Parse(request.get_header_value("Range"), size);
    response.set_header("Accept-Ranges", "bytes");
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    int64_t first = 0;
    int64_t length = size;
    response.status = 200;
    if (range.kind == ByteRange::Kind::Part) {
        first = range.first;
        length = range.last - range.first + 1;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.last) + "/" +
                                                 std::to_string(size));
    }
    response.set_content_provider(
        static_cast<size_t>(length), AudioType(song->relativePath),
        [file, first](size_t offset, size_t want, httplib::DataSink& sink) {
            std::string chunk(std::min(want, kChunkBytes), '\0');
            const int64_t n = file->ReadAt(first + static_cast<int64_t>(offset), chunk.data(),
                                           static_cast<int64_t>(chunk.size()));
            // A file that shrank since it was opened ends the answer short.
            return n > 0 && sink.write(chunk.data(), static_cast<size_t>(n));
        });
}

void CatalogService::ServeCover(const httplib::Request& request,
                                httplib::Response& response) const {
    const std::shared_ptr<const SongIndex> index = library_.index();
    const Song* song = index->Find(request.matches[1].str());
    if (!song) {
        Refuse(response, 404, "no such song");
        return;
    }
    const CoverArt::Picture cover = CoverArt::For(library_.root(), *song);
    response.set_content(cover.bytes.toStdString(), cover.contentType);
}

void CatalogService::ServeEmoticon(const httplib::Request& request,
                                   httplib::Response& response) const {
    const auto& table = ui::EmoticonTable();
    for (int i = 0; i < ui::kEmoticonCount; ++i) {
        const ui::EmoticonEntry& e = table[static_cast<size_t>(i)];
        if (request.matches[1].str() == e.dir && request.matches[2].str() == e.name &&
            request.matches[3].str() == e.variant) {
            response.set_content(DrawnPictures::Emoticon(i).toStdString(), "image/png");
            return;
        }
    }
    Refuse(response, 404, "no such emoticon");
}

bool CatalogService::UploadAllowed(const std::string& peer) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(uploadsMutex_);
    // Forget peers that have been quiet for a minute: the map stays small.
    for (auto it = uploads_.begin(); it != uploads_.end();) {
        while (!it->second.empty() && now - it->second.front() > std::chrono::minutes(1))
            it->second.pop_front();
        it = it->second.empty() ? uploads_.erase(it) : std::next(it);
    }
    auto& times = uploads_[peer];
    if (times.size() >= static_cast<size_t>(options_.uploadsPerMinute))
        return false;
    times.push_back(now);
    return true;
}

void CatalogService::Upload(const httplib::Request& request, httplib::Response& response) {
    if (!pictures_.usable()) {
        Refuse(response, 503, "the picture folder cannot be written");
        return;
    }
    if (!UploadAllowed(request.remote_addr)) {
        response.set_header("Retry-After", "60");
        Refuse(response, 429, "too many uploads, try again in a minute");
        return;
    }
    const QByteArray bytes(request.body.data(), static_cast<qsizetype>(request.body.size()));
    const PictureStore::Result stored = pictures_.Store(bytes);
    switch (stored.outcome) {
        case PictureStore::Outcome::Stored:
            response.set_content(
                nlohmann::json{{"url", CatalogUrls::PictureUrl(BaseOf(request), stored.fileName)}}
                    .dump(),
                kJson);
            return;
        case PictureStore::Outcome::NotAPicture:
            Refuse(response, 415, "not a PNG, JPEG, GIF or BMP picture");
            return;
        case PictureStore::Outcome::TooLarge:
            Refuse(response, 413, "the picture is too large");
            return;
        case PictureStore::Outcome::WriteFailed:
            Refuse(response, 500, "the picture could not be stored");
            return;
    }
}

void CatalogService::ServePicture(const httplib::Request& request,
                                  httplib::Response& response) const {
    const std::string name = request.matches[1].str();
    const QByteArray bytes = pictures_.Read(name);
    if (bytes.isEmpty()) {
        Refuse(response, 404, "no such picture");
        return;
    }
    response.set_content(bytes.toStdString(), name.ends_with(".jpg") ? "image/jpeg" : "image/png");
}

}  // namespace vinylo::catalog
