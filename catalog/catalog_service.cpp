/*
 * Answers the catalogue's HTTP routes on a BoundedHttpServer: song search, songs with byte ranges,
 * covers, drawn emoticons and avatars, picture uploads, stored pictures, and the guest page's
 * routes. Route registers every handler at construction. Check runs before any body is read and
 * bounds it; worker handlers then look songs up in the library's current index snapshot. Covers
 * try the cover cache on the connections' thread and fall back to a worker on a miss. Start draws
 * the shared pictures, binds, and runs the server on its own thread until Stop.
 */
#include "catalog/catalog_service.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "catalog/byte_range.h"
#include "catalog/catalog_urls.h"
#include "catalog/cover_cache.h"
#include "catalog/drawn_pictures.h"
#include "catalog/http_validators.h"
#include "catalog/library_file.h"
#include "catalog/picture_store.h"
#include "catalog/search_form.h"
#include "catalog/song_library.h"
#include "protocol/catalog_api.h"
#include "ui/emoticon_table.h"

namespace vinylo::catalog {
namespace {

namespace api = protocol::catalog_api;

constexpr char kJson[] = "application/json; charset=utf-8";
// Each content-provider call writes at most 64 KiB, so a large answer goes out in pieces.
constexpr size_t kChunkBytes = 64 << 10;

// Every error answer is a JSON object holding one "error" string.
void Refuse(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(nlohmann::json{{"error", why}}.dump(), kJson);
}

std::string AudioType(const std::string& relativePath) {
    // Extensions match in any case, so "Song.FLAC" gives audio/flac; no dot or an unknown
    // extension gives application/octet-stream.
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
// own limit, an upload by the picture limit, anything else has none. A POST
// must say its length.
httplib::Server::HandlerResponse CheckBody(const httplib::Request& request,
                                           httplib::Response& response) {
    // Limits: any non-POST may carry no body (limit 0), a search POST gets its form's limit, and
    // any other POST gets the upload limit.
    const bool post = request.method == "POST";
    // The search's path, with or without its closing "/".
    constexpr std::string_view kSearchStem =
        api::kSearchPath.substr(0, api::kSearchPath.size() - 1);
    const bool search = std::string_view(request.path).starts_with(kSearchStem);
    const size_t limit = !post    ? 0
                         : search ? SearchForm::kMaxBodyBytes
                                  : static_cast<size_t>(PictureStore::kMaxUploadBytes);
    const std::string length = request.get_header_value("Content-Length");
    size_t bytes = 0;
    // An empty or non-numeric header leaves error set; the empty case is dealt with first below.
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
    // Cases in order: a non-POST without a length passes. A POST without a length, or any request
    // with both a length and Transfer-Encoding, gets 411. A length that is not all digits or is
    // over the limit gets 413, so a GET saying "Content-Length: 5" is refused while "0" passes.
    if (!post && length.empty()) {
        return httplib::Server::HandlerResponse::Unhandled;
    } else if (length.empty() || request.has_header("Transfer-Encoding")) {
        Refuse(response, 411, "a request body needs a Content-Length");
    } else if (error != std::errc() || end != length.data() + length.size() || bytes > limit) {
        Refuse(response, 413, "the request body is too large");
    } else {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    // A refused body is never read, so the connection cannot be reused and is closed after the
    // answer.
    response.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
}

// Describes the version being served; true (and a 304 set) when the client
// already holds it.
bool NotModified(const httplib::Request& request, httplib::Response& response,
                 const HttpValidators& validators) {
    // The validators are set even when the answer turns out to be a 304.
    validators.Describe(response);
    if (!validators.NotModified(request))
        return false;
    response.status = 304;
    return true;
}

// The body from `bytes`, a piece at a time (the bytes are shared, not copied).
void SetSharedContent(httplib::Response& response, const QByteArray& bytes,
                      const std::string& contentType) {
    if (bytes.isEmpty()) {
        response.set_content("", contentType);
        return;
    }
    // The lambda holds its own QByteArray, whose implicit sharing keeps the bytes alive while the
    // answer streams after the handler returns.
    response.set_content_provider(
        static_cast<size_t>(bytes.size()), contentType,
        [bytes](size_t offset, size_t want, httplib::DataSink& sink) {
            // Each piece is bounded by what is asked, by what remains from offset, and by 64 KiB.
            const size_t n = std::min(want, static_cast<size_t>(bytes.size()) - offset);
            return sink.write(bytes.constData() + offset, std::min(n, kChunkBytes));
        });
}

// `length` bytes of `file` from `first`, read as they are sent.
void SetFileContent(httplib::Response& response, std::shared_ptr<LibraryFile> file, int64_t first,
                    int64_t length, const std::string& contentType) {
    // An empty span is set as plain empty content instead of a provider of length zero.
    if (length == 0) {
        response.set_content("", contentType);
        return;
    }
    response.set_content_provider(
        static_cast<size_t>(length), contentType,
        [file, first](size_t offset, size_t want, httplib::DataSink& sink) {
            // The captured shared_ptr keeps the file open until the last piece is written; each
            // call reads at the absolute position first + offset.
            std::string chunk(std::min(want, kChunkBytes), '\0');
            const int64_t n = file->ReadAt(first + static_cast<int64_t>(offset), chunk.data(),
                                           static_cast<int64_t>(chunk.size()));
            // A file that shrank since it was opened ends the answer short.
            return n > 0 && sink.write(chunk.data(), static_cast<size_t>(n));
        });
}

}  // namespace

CatalogService::CatalogService(const SongLibrary& library, PictureStore& pictures, Options options)
    : library_(library),
      pictures_(pictures),
      options_(std::move(options)),
      covers_(options_.coverCacheBytes),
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
    using HandlerResponse = httplib::Server::HandlerResponse;
    // Check runs for every request once its head is in, before routing and before the body is
    // read.
    server_.set_pre_routing_handler([this](const Request& q, Response& r) { return Check(q, r); });
    // Any exception from a handler becomes a generic 500 JSON answer, so no exception text reaches
    // the client.
    server_.set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        Refuse(response, 500, "internal error");
    });
    server_.Post(std::string(api::kSearchRoute),
                 [this](const Request& q, Response& r) { Search(q, r); });
    server_.Get(std::string(api::kSongRoute),
                [this](const Request& q, Response& r) { ServeSong(q, r); });
    // Covers, emoticons and avatars are answered from memory where they are.
    server_.GetQuick(
        std::string(api::kCoverRoute),
        [this](const Request& q, Response& r) { return QuickCover(q, r); },
        [this](const Request& q, Response& r) { ServeCover(q, r); });
    // The emoticon handler always answers, 404 included, so it needs no worker fallback.
    server_.GetQuick(std::string(api::kEmoticonRoute), [this](const Request& q, Response& r) {
        ServeEmoticon(q, r);
        return HandlerResponse::Handled;
    });
    // Each avatar answer copies the drawn PNG into the response on the connections' thread.
    server_.GetQuick(std::string(api::kDefaultAvatarPath), [](const Request&, Response& r) {
        r.set_content(DrawnPictures::DefaultAvatar().toStdString(), "image/png");
        return HandlerResponse::Handled;
    });
    server_.GetQuick(std::string(api::kOperatorAvatarPath), [](const Request&, Response& r) {
        r.set_content(DrawnPictures::OperatorAvatar().toStdString(), "image/png");
        return HandlerResponse::Handled;
    });
    server_.GetQuick(std::string(api::kRobotAvatarPath), [](const Request&, Response& r) {
        r.set_content(DrawnPictures::RobotAvatar().toStdString(), "image/png");
        return HandlerResponse::Handled;
    });
    // Uploads run on the picture pool, so decoding them cannot hold up searches or songs.
    server_.Post(
        std::string(api::kPictureUploadRoute),
        [this](const Request& q, Response& r) { Upload(q, r); }, BoundedHttpServer::Pool::Pictures);
    server_.Get(std::string(api::kPictureRoute),
                [this](const Request& q, Response& r) { ServePicture(q, r); });
    guestPage_.Route(server_);
}

httplib::Server::HandlerResponse CatalogService::Check(const httplib::Request& request,
                                                       httplib::Response& response) const {
    // Uploads come only from our own pages (or from programs, which send no
    // Origin): a page elsewhere cannot upload through a guest's browser.
    const bool upload = request.method == "POST" && request.path.rfind("/pictures", 0) == 0;
    // A request without an Origin header passes this check. One with a foreign Origin is refused
    // with 403 and the connection is closed, since its body stays unread.
    if (upload && request.has_header("Origin") &&
        !CatalogUrls::IsOwnOrigin(request.get_header_value("Origin"), options_.publicUrl,
                                  request.get_header_value("Host"), request.local_addr,
                                  request.local_port)) {
        Refuse(response, 403, "uploads come only from the catalogue's own pages");
        response.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    }
    return CheckBody(request, response);
}

bool CatalogService::Start(const std::string& address, int port) {
    // The drawn pictures are answered on the connections' thread: drawn here,
    // once, rather than there on the first request.
    DrawnPictures::Emoticon(0);
    DrawnPictures::DefaultAvatar();
    DrawnPictures::OperatorAvatar();
    DrawnPictures::Avatar({});
    const int bound = server_.Bind(address, port);
    // Bind gives -1 on failure; 0 is also treated as failure.
    if (bound <= 0)
        return false;
    port_ = bound;
    // The thread captures this; Stop, which the destructor also runs, joins it before the members
    // go away.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return true;
}

void CatalogService::Stop() {
    // Does nothing when the server was never started or has already been joined.
    if (!thread_.joinable())
        return;
    // stop() only sets the flag and wakes the loop; join waits for listen_after_bind to return.
    server_.stop();
    thread_.join();
}

std::string CatalogService::BaseOf(const httplib::Request& request) const {
    return CatalogUrls::Base(options_.publicUrl, request.get_header_value("Host"),
                             request.local_addr, request.local_port);
}

void CatalogService::Search(const httplib::Request& request, httplib::Response& response) const {
    const SearchForm form = SearchForm::Parse(request.body);
    // The snapshot is held for the whole handler, so the Song pointers taken from it stay valid
    // while it lives.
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
    // Invalid UTF-8 in titles or singers is replaced instead of making dump throw.
    response.set_content(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         kJson);
}

void CatalogService::ServeSong(const httplib::Request& request, httplib::Response& response) const {
    const std::shared_ptr<const SongIndex> index = library_.index();
    // Group 1 of the route's pattern is the key looked up in the index.
    const Song* song = index->Find(request.matches[1].str());
    std::optional<LibraryFile> opened =
        song ? LibraryFile::Open(library_.root(), song->relativePath) : std::nullopt;
    if (!opened) {
        Refuse(response, 404, "no such song");
        return;
    }
    auto file = std::make_shared<LibraryFile>(std::move(*opened));
    const int64_t size = file->size();
    // The tag is built from the size and modification time, so a rewritten file gets a new tag.
    const HttpValidators validators{HttpValidators::FileTag(size, file->modified()),
                                    file->modified() / 1000};
    response.set_header("Accept-Ranges", "bytes");
    if (NotModified(request, response, validators))
        return;
    // A range of a version the client no longer holds would splice two files.
    const ByteRange range = validators.RangeApplies(request)
                                ? ByteRange::Parse(request.get_header_value("Range"), size)
                                : ByteRange{};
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
        // Inclusive span: 500-999 gives a length of 500 and "Content-Range: bytes 500-999/1000".
        length = range.last - range.first + 1;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.last) + "/" +
                                                 std::to_string(size));
    }
    SetFileContent(response, file, first, length, AudioType(song->relativePath));
}

httplib::Server::HandlerResponse CatalogService::QuickCover(const httplib::Request& request,
                                                            httplib::Response& response) {
    // Runs on the connections' thread. A known song for which Find yields no cover is left
    // Unhandled for ServeCover, which calls For on a worker.
    const std::shared_ptr<const SongIndex> index = library_.index();
    const Song* song = index->Find(request.matches[1].str());
    std::optional<CoverCache::Cover> cover;
    if (song) {
        cover = covers_.Find(library_.root(), *song);
        if (!cover)
            return httplib::Server::HandlerResponse::Unhandled;
    }
    // An unknown song is answered with 404 here, without a worker.
    SendCover(request, response, song ? &*cover : nullptr);
    return httplib::Server::HandlerResponse::Handled;
}

void CatalogService::SendCover(const httplib::Request& request, httplib::Response& response,
                               const CoverCache::Cover* cover) {
    if (!cover) {
        Refuse(response, 404, "no such song");
        return;
    }
    if (NotModified(request, response, cover->validators))
        return;
    SetSharedContent(response, cover->bytes, cover->contentType);
}

void CatalogService::ServeCover(const httplib::Request& request, httplib::Response& response) {
    const std::shared_ptr<const SongIndex> index = library_.index();
    const Song* song = index->Find(request.matches[1].str());
    if (!song) {
        Refuse(response, 404, "no such song");
        return;
    }
    // For returns a cover value rather than an optional, so every known song gets an answer here.
    const CoverCache::Cover cover = covers_.For(library_.root(), *song);
    SendCover(request, response, &cover);
}

void CatalogService::ServeEmoticon(const httplib::Request& request,
                                   httplib::Response& response) const {
    const auto& table = ui::EmoticonTable();
    // A linear scan over the table; all three route groups must match one entry's dir, name and
    // variant.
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
        // Sliding window: each peer's upload times older than a minute are dropped, and a peer
        // with none left is erased.
        while (!it->second.empty() && now - it->second.front() > std::chrono::minutes(1))
            it->second.pop_front();
        it = it->second.empty() ? uploads_.erase(it) : std::next(it);
    }
    auto& times = uploads_[peer];
    // With uploadsPerMinute at 10, the eleventh upload within a minute is refused. Refused
    // attempts are not recorded, so they do not lengthen the wait.
    if (times.size() >= static_cast<size_t>(options_.uploadsPerMinute))
        return false;
    times.push_back(now);
    return true;
}

void CatalogService::Upload(const httplib::Request& request, httplib::Response& response) {
    // Checked before the rate limit, so an upload refused here does not use up the peer's
    // allowance.
    if (!pictures_.usable()) {
        Refuse(response, 503, "the picture folder cannot be written");
        return;
    }
    if (!UploadAllowed(request.remote_addr)) {
        response.set_header("Retry-After", "60");
        Refuse(response, 429, "too many uploads, try again in a minute");
        return;
    }
    // The body as it is, not copied: an upload is the largest thing held.
    const QByteArray bytes =
        QByteArray::fromRawData(request.body.data(), static_cast<qsizetype>(request.body.size()));
    // The raw data points into request.body, which stays alive for the whole of this call.
    const PictureStore::Result stored = pictures_.Store(bytes);
    switch (stored.outcome) {
        case PictureStore::Outcome::Stored:
            // The URL's base is the public URL when one is set, otherwise it comes from the
            // request's Host.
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
        case PictureStore::Outcome::TooCostly:
            Refuse(response, 422, "the picture would take too much work to decode");
            return;
        case PictureStore::Outcome::WriteFailed:
            Refuse(response, 500, "the picture could not be stored");
            return;
    }
}

void CatalogService::ServePicture(const httplib::Request& request,
                                  httplib::Response& response) const {
    // The name comes from the route's first group and is looked up by the picture store.
    const std::string name = request.matches[1].str();
    std::optional<LibraryFile> opened = pictures_.Open(name);
    if (!opened) {
        Refuse(response, 404, "no such picture");
        return;
    }
    auto file = std::make_shared<LibraryFile>(std::move(*opened));
    // Named by the hash of its bytes: the name is the tag.
    const HttpValidators validators{"\"" + name.substr(0, name.find('.')) + "\"",
                                    file->modified() / 1000};
    if (NotModified(request, response, validators))
        return;
    // Any name not ending in ".jpg" is served as PNG.
    SetFileContent(response, file, 0, file->size(),
                   name.ends_with(".jpg") ? "image/jpeg" : "image/png");
}

}  // namespace vinylo::catalog
