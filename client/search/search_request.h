#pragma once

#include <QString>
#include <atomic>
#include <string>
#include <string_view>

#include "platform/http_transfer.h"

// The song search's exchange with its endpoint: the form it posts, the
// header block it sends, and the answer turned into JSON text. Plain
// functions, safe on any thread: the exchange runs on a worker.
namespace vinylo::client {

// One request: the words as typed, the music source's type value, the page.
struct SearchRequest {
    std::string endpoint;  // the URL of 编辑框2
    QString words;
    QString source;
    int page = 1;
};

// "input=" + the words (UTF-8, percent-encoded) + "&filter=name&type=" +
// source + "&page=" + page. Pure ASCII.
std::string SearchRequestBody(const QString& words, const QString& source, int page);

// The eleven header lines joined by CR LF (none after the last), with the
// body's length in Content-Length. The host names the endpoint's port too
// when it has one: the answer's song addresses are built from it.
std::string SearchHeaderBlock(std::string_view endpoint, size_t bodyLength);

// The answer's body as UTF-8 text for the JSON reader, decoded from the
// charset its Content-Type names (GBK and its relatives, any other charset
// iconv knows; UTF-8 when none is named, or GBK when the bytes are no UTF-8,
// as older endpoints sent). Bytes that do not decode are replaced; the text
// ends at its first zero.
std::string SearchAnswerText(std::string_view body, std::string_view rawHeaders);

// The charset parameter of the answer's Content-Type line, in lower case, up
// to the first character a charset name cannot hold; empty when there is
// none. Header lines end in CR LF or a bare LF.
std::string AnswerCharset(std::string_view rawHeaders);

// Posts the request and returns the answer's JSON text (empty when the
// exchange failed). Blocks: run it on a worker.
std::string RunSearchRequest(const SearchRequest& request, const platform::HttpLimits& limits,
                             const std::atomic<bool>* cancel = nullptr);

}  // namespace vinylo::client
