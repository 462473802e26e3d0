// The catalogue's HTTP front on any bytes: where a request head ends, the head
// itself, its target, HTTP dates, entity-tag lists and Origin values. Nothing
// reads past its input; a head is taken whole only when every part of it is
// what a client may send, and reads the same when written out again; a date
// read is written back as the same instant.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/catalog_urls.h"
#include "catalog/http_date.h"
#include "catalog/http_head.h"
#include "catalog/http_validators.h"

using namespace vinylo::catalog;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool Visible(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7F)
            return false;
    return !s.empty();
}

bool FieldValue(std::string_view s) {
    for (const char c : s)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return s.empty() ||
           (s.front() != ' ' && s.back() != ' ' && s.front() != '\t' && s.back() != '\t');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The end of a head, found at once or resumed after a part came.
    const size_t end = HttpHead::FindEnd(input);
    Check(end == std::string_view::npos || (end <= size && input[end - 1] == '\n'));
    const size_t part = size / 2;
    if (HttpHead::FindEnd(input.substr(0, part)) == std::string_view::npos)
        Check(HttpHead::FindEnd(input, part) == end);

    const HttpHead head =
        HttpHead::Parse(end == std::string_view::npos ? input : input.substr(0, end));
    if (head.verdict == HttpHead::Verdict::Complete) {
        Check(HttpHead::IsToken(head.method) && Visible(head.target));
        std::string again = head.method + " " + head.target +
                            (head.minorVersion == 0 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
        for (const auto& [name, value] : head.headers) {
            Check(HttpHead::IsToken(name) && FieldValue(value));
            again += name + ": " + value + "\r\n";
        }
        const HttpHead reread = HttpHead::Parse(again + "\r\n");
        Check(reread.verdict == HttpHead::Verdict::Complete && reread.method == head.method &&
              reread.target == head.target && reread.headers == head.headers &&
              reread.contentLength == head.contentLength && reread.keepAlive == head.keepAlive);
        const auto [path, query] = HttpHead::SplitTarget(head.target);
        Check(path.size() <= head.target.size() + 1 && query.size() < head.target.size());
    }

    if (const auto date = HttpDate::Parse(input))
        Check(HttpDate::Parse(HttpDate::Format(*date)) == date);

    (void)HttpValidators::ListHolds(input, "\"3e8-18c2f\"");
    if (CatalogUrls::IsOwnOrigin(input, "", input, "127.0.0.1", 8080))
        Check(input.substr(0, 7) == "http://");
    return 0;
}
