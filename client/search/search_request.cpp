#include "client/search/search_request.h"

#include <QStringDecoder>

#include <algorithm>

#include "client/search/url_helpers.h"
#include "client/search/web_request.h"
#include "platform/gbk_text.h"
#include "protocol/catalog_api.h"
#include "protocol/gbk.h"

namespace vinylo::client {
namespace {

constexpr std::string_view kAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/38.0.2125.122 Safari/537.36 SE 2.X MetaSr 1.0";
// No charset name is longer; a longer one is no name.
constexpr size_t kMaxCharsetName = 40;

std::string Utf8Cleaned(std::string_view bytes) {
    const QByteArray cleaned =
        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8();
    return cleaned.toStdString();
}

bool IsUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored =
        decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// A character a (lower-cased) charset name may hold.
bool IsCharsetChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':' || c == '+';
}

bool IsCharsetName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxCharsetName &&
           std::all_of(name.begin(), name.end(), IsCharsetChar);
}

std::string Decoded(std::string_view body, const std::string& charset) {
    if (charset.empty())
        return IsUtf8(body) ? std::string(body) : protocol::GbkToUtf8(body);
    if (charset == "utf-8" || charset == "utf8")
        return Utf8Cleaned(body);
    if (protocol::IsGbkCharset(charset))
        return protocol::GbkToUtf8(body);
    if (IsCharsetName(charset)) {
        if (std::optional<std::string> text = protocol::CharsetToUtf8(body, charset))
            return Utf8Cleaned(*text);
    }
    return Utf8Cleaned(body);
}

}  // namespace

std::string SearchRequestBody(const QString& words, const QString& source, int page) {
    return "input=" + UrlEncode(platform::ToGbk(words), true, true) +
           "&filter=name&type=" + source.toStdString() + "&page=" + std::to_string(page);
}

std::string SearchHeaderBlock(std::string_view endpoint, size_t bodyLength) {
    const std::string host = UrlHost(endpoint, true);
    const std::string lines[] = {
        "Host: " + host,
        "Connection: keep-alive",
        "Content-Length: " + std::to_string(bodyLength),
        "Accept: application/json, text/javascript, */*; q=0.01",
        "Origin: http://" + host,
        "X-Requested-With: XMLHttpRequest",
        "User-Agent: " + std::string(kAgent),
        "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
        "Referer: http://" + host + std::string(protocol::catalog_api::kSearchPath),
        "Accept-Encoding: gzip,deflate",
        "Accept-Language: zh-CN,zh;q=0.8",
    };
    std::string block;
    for (const std::string& line : lines) {
        if (!block.empty())
            block += "\r\n";
        block += line;
    }
    return block;
}

std::string AnswerCharset(std::string_view rawHeaders) {
    // Lines end in CR LF or a bare LF, as HTTP readers take them.
    while (!rawHeaders.empty()) {
        const size_t end = rawHeaders.find('\n');
        std::string_view line = rawHeaders.substr(0, end);
        rawHeaders.remove_prefix(end == std::string_view::npos ? rawHeaders.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (FindIgnoringCase(line, "content-type:") != 0)
            continue;
        const std::string value = AsciiLower(line.substr(13));
        const size_t at = value.find("charset=");
        if (at == std::string::npos)
            return {};
        std::string_view charset = std::string_view(value).substr(at + 8);
        if (charset.starts_with('"'))
            charset.remove_prefix(1);
        // The name ends at the first character no name can hold (a quote, a
        // blank, ";", a stray CR, ...).
        const auto nameEnd = std::find_if_not(charset.begin(), charset.end(), IsCharsetChar);
        return std::string(charset.begin(), nameEnd);
    }
    return {};
}

std::string SearchAnswerText(std::string_view body, std::string_view rawHeaders) {
    std::string text = Decoded(body, AnswerCharset(rawHeaders));
    text.resize(protocol::TextUpToZero(text).size());
    return text;
}

std::string RunSearchRequest(const SearchRequest& request, const platform::HttpLimits& limits,
                             const std::atomic<bool>* cancel) {
    WebRequestArgs args;
    args.method = 1;
    args.textBody = SearchRequestBody(request.words, request.source, request.page);
    args.headerBlock = SearchHeaderBlock(request.endpoint, args.textBody.size());
    args.limits = limits;
    args.cancel = cancel;
    const std::string body = WebRequest(request.endpoint, args);
    return SearchAnswerText(body, args.returnedHeaders);
}

}  // namespace vinylo::client
