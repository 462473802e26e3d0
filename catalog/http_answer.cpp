/*
 * Turns a handler's httplib Response into bytes for a socket. Start writes the status line and
 * headers into a staging string and picks how the body is framed. Pending hands out unsent bytes
 * and, once all are sent, refills the staging with the next piece through Produce. Sent records
 * how much the caller wrote. Pieces come from the response's own body or from its content provider
 * through one DataSink that appends to the staging, and Refusal builds a complete bodiless answer
 * in one call.
 */
#include "catalog/http_answer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

#include "catalog/http_date.h"

namespace vinylo::catalog {
namespace {

constexpr size_t kPieceBytes = 64 << 10;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Headers the answer frames itself.
bool IsOurs(std::string_view name) {
    // Handler-set headers with these names are dropped in Start, compared without regard to case,
    // because Start writes its own.
    for (const std::string_view ours : {"Content-Length", "Transfer-Encoding", "Connection",
                                        "Keep-Alive", "Date", "X-Content-Type-Options"})
        if (EqualsIgnoringCase(name, ours))
            return true;
    return false;
}

bool HasNoBody(int status) {
    // 1xx, 204 and 304 answers get no body, whatever the response holds.
    return status < 200 || status == 204 || status == 304;
}

}  // namespace

const char* HttpAnswer::Reason(int status) {
    // clang-format off
    static constexpr std::array<std::pair<int, const char*>, 27> kReasons = {{
        {100, "Continue"}, {200, "OK"}, {204, "No Content"}, {206, "Partial Content"},
        {301, "Moved Permanently"}, {302, "Found"}, {304, "Not Modified"},
        {400, "Bad Request"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {408, "Request Timeout"}, {411, "Length Required"},
        {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"}, {422, "Unprocessable Content"},
        {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {505, "HTTP Version Not Supported"},
    }};
    // clang-format on
    for (const auto& [code, text] : kReasons)
        if (code == status)
            return text;
    // Codes not in the table take a generic phrase by class, e.g. 418 gives "Bad Request".
    return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
}

void HttpAnswer::Start(httplib::Response response, const Options& options) {
    // Clear runs first so a reused answer starts from zero offsets and lets go of its previous
    // response.
    Clear();
    response_.emplace(std::move(response));
    httplib::Response& r = *response_;
    std::string& head = staging_;
    head = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
    for (const auto& [name, value] : r.headers)
        if (!IsOurs(name))
            head += name + ": " + value + "\r\n";
    head += "Date: " + HttpDate::Now() + "\r\nX-Content-Type-Options: nosniff\r\n";

    bool close = options.close;
    if (HasNoBody(r.status)) {
        kind_ = Kind::None;
    } else if (r.content_provider_) {
        // A provider with a known length is Sized; without one it is Chunked for HTTP/1.1 when the
        // provider is chunked, and otherwise the body ends when the connection closes.
        kind_ = r.content_length_ > 0                               ? Kind::Sized
                : r.is_chunked_content_provider_ && !options.http10 ? Kind::Chunked
                                                                    : Kind::UntilClose;
    } else {
        kind_ = Kind::Body;
    }
    if ((kind_ != Kind::None) && !r.has_header("Content-Type") &&
        (!r.body.empty() || r.content_provider_))
        head += "Content-Type: text/plain\r\n";
    switch (kind_) {
        case Kind::Body:
            head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
            end_ = r.body.size();
            break;
        case Kind::Sized:
            head += "Content-Length: " + std::to_string(r.content_length_) + "\r\n";
            end_ = r.content_length_;
            break;
        case Kind::Chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case Kind::UntilClose:
            close = true;
            break;
        case Kind::None:
            break;
    }
    if (close) {
        head += "Connection: close\r\n";
    } else {
        if (options.http10)
            head += "Connection: keep-alive\r\n";
        char keepAlive[64];
        // The timeout is in whole seconds and at least 1: an idleTime of 500 ms gives timeout=1.
        std::snprintf(
            keepAlive, sizeof keepAlive, "Keep-Alive: timeout=%lld, max=%zu\r\n",
            static_cast<long long>(std::max<int64_t>(
                1, std::chrono::duration_cast<std::chrono::seconds>(options.idleTime).count())),
            options.requestsLeft);
        head += keepAlive;
    }
    head += "\r\n";
    closes_ = close;
    // For HEAD the head still announces the body's length or chunking, but no body piece is ever
    // produced.
    done_ = options.headOnly || kind_ == Kind::None;
    if (options.headOnly && kind_ == Kind::UntilClose)
        kind_ = Kind::None;
    // The first piece of the body goes out with the head.
    if (!done_)
        Produce();
}

std::string_view HttpAnswer::Pending() {
    // The staging is refilled only once all of it has gone out, which keeps at most one piece in
    // memory.
    if (staged_ == staging_.size()) {
        staging_.clear();
        staged_ = 0;
        if (!done_ && !failed_)
            Produce();
    }
    return std::string_view(staging_).substr(staged_);
}

void HttpAnswer::Sent(size_t bytes) {
    staged_ = std::min(staging_.size(), staged_ + bytes);
}

void HttpAnswer::Produce() {
    httplib::Response& r = *response_;
    if (kind_ == Kind::Body) {
        // A 100 KiB body goes out as a 65536-byte piece and then a 36864-byte one.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, end_ - offset_));
        staging_.append(r.body, static_cast<size_t>(offset_), n);
        offset_ += n;
        done_ = offset_ == end_;
        return;
    }
    if (!sink_) {
        // One sink for the connection's life: it writes straight into the staging.
        sink_ = std::make_unique<httplib::DataSink>();
        // The write always accepts and appends, so everything the provider writes in one call
        // lands in this piece.
        sink_->write = [this](const char* data, size_t length) {
            staging_.append(data, length);
            return true;
        };
        sink_->is_writable = [] { return true; };
        sink_->done = [this] { finished_ = true; };
    }
    finished_ = false;
    const size_t before = staging_.size();
    const size_t want = kind_ == Kind::Sized
                            ? static_cast<size_t>(std::min<uint64_t>(kPieceBytes, end_ - offset_))
                            : kPieceBytes;
    const bool ok = r.content_provider_(static_cast<size_t>(offset_), want, *sink_);
    size_t produced = staging_.size() - before;
    if (kind_ == Kind::Sized) {
        // Bytes past the announced length are cut off, so the body never exceeds its
        // Content-Length.
        if (produced > end_ - offset_) {
            staging_.resize(before + static_cast<size_t>(end_ - offset_));
            produced = staging_.size() - before;
        }
        // A provider that fails or gives nothing would leave the answer short.
        if (!ok || produced == 0) {
            failed_ = true;
            return;
        }
        offset_ += produced;
        done_ = offset_ == end_;
    } else {
        if (!ok && kind_ == Kind::Chunked) {
            failed_ = true;
            return;
        }
        offset_ += produced;
        if (kind_ == Kind::Chunked && produced > 0) {
            char size[24];
            // Each piece becomes one chunk: 300 bytes are framed as "12c\r\n", the data, then
            // "\r\n".
            std::snprintf(size, sizeof size, "%zx\r\n", produced);
            staging_.insert(before, size);
            staging_ += "\r\n";
        }
        // An until-close or chunked body ends when the provider calls done or returns false; one
        // that neither finishes nor writes anything fails the answer instead of being asked again.
        done_ = finished_ || !ok;
        if (!done_ && produced == 0)
            failed_ = true;
        // The last chunk "0\r\n\r\n" ends a chunked body.
        if (done_ && kind_ == Kind::Chunked)
            staging_ += "0\r\n\r\n";
    }
    if (done_)
        r.content_provider_success_ = true;
}

void HttpAnswer::Clear() {
    response_.reset();
    staging_.clear();
    staged_ = 0;
    offset_ = 0;
    end_ = 0;
    done_ = true;
    failed_ = false;
    kind_ = Kind::None;
    closes_ = false;
    finished_ = false;
}

std::string HttpAnswer::Refusal(int status) {
    httplib::Response response;
    response.status = status;
    if (status == 503)
        response.set_header("Retry-After", "1");
    HttpAnswer answer;
    // The body is empty, so Start stages the head with Content-Length: 0 and nothing after it, and
    // Pending returns it whole.
    answer.Start(std::move(response), {.close = true});
    return std::string(answer.Pending());
}

}  // namespace vinylo::catalog
