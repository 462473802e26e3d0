/*
 * Makes and checks the validators of one served file. FileTag builds a strong tag from a size and
 * a time in milliseconds, and Describe puts the tag and the date on an answer. NotModified and
 * RangeApplies compare a request's conditional headers against them. NotModified goes through
 * ListHolds, which compares weakly, so a W/ tag still matches. RangeApplies compares strongly: the
 * exact tag, or the exact date.
 */
#include "catalog/http_validators.h"

#include <cstdio>

#include "catalog/http_date.h"
#include "catalog/http_head.h"

namespace vinylo::catalog {
namespace {

// The opaque part of an entity tag (what is inside the quotes, W/ dropped).
std::string_view Opaque(std::string_view tag) {
    if (tag.substr(0, 2) == "W/")
        tag.remove_prefix(2);
    // Anything not in quotes gives an empty opaque part, and ListHolds never counts that as a
    // match.
    if (tag.size() < 2 || tag.front() != '"' || tag.back() != '"')
        return {};
    return tag.substr(1, tag.size() - 2);
}

}  // namespace

std::string HttpValidators::FileTag(int64_t size, int64_t modifiedMs) {
    char tag[48];
    // Example: size 1000 and modifiedMs 99375 give "\"3e8-1842f\"". Each value is at most 16 hex
    // digits, so 48 bytes always hold the tag.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modifiedMs));
    return tag;
}

void HttpValidators::Describe(httplib::Response& response) const {
    response.set_header("ETag", etag);
    response.set_header("Last-Modified", HttpDate::Format(modified));
}

bool HttpValidators::ListHolds(std::string_view list, std::string_view tag) {
    const std::string_view mine = Opaque(tag);
    list = HttpHead::TrimBlanks(list);
    if (list == "*")
        return true;
    // Tags may hold commas inside their quotes: walk them quote by quote.
    size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && (list[at] == ' ' || list[at] == '\t' || list[at] == ','))
            ++at;
        const size_t begin = at;
        if (list.substr(at, 2) == "W/")
            at += 2;
        // Anything outside quotes, other than blanks and commas, makes the whole list hold
        // nothing.
        if (at >= list.size() || list[at] != '"')
            return false;
        const size_t close = list.find('"', at + 1);
        if (close == std::string_view::npos)
            return false;
        // A malformed own tag has an empty opaque part, so it matches only through "*".
        if (Opaque(list.substr(begin, close + 1 - begin)) == mine && !mine.empty())
            return true;
        at = close + 1;
    }
    return false;
}

bool HttpValidators::NotModified(const httplib::Request& request) const {
    // When If-None-Match is present it decides alone, and If-Modified-Since is ignored even if it
    // is present.
    if (request.has_header("If-None-Match"))
        return ListHolds(request.get_header_value("If-None-Match"), etag);
    if (!request.has_header("If-Modified-Since"))
        return false;
    const auto since =
        HttpDate::Parse(HttpHead::TrimBlanks(request.get_header_value("If-Modified-Since")));
    // An unparseable date gives false, so the full answer goes.
    return since && modified <= *since;
}

bool HttpValidators::RangeApplies(const httplib::Request& request) const {
    if (!request.has_header("If-Range"))
        return true;
    const std::string header = request.get_header_value("If-Range");
    const std::string_view value = HttpHead::TrimBlanks(header);
    if (value.substr(0, 2) == "W/")
        return false;  // only a strong tag may guard a range
    // The comparison is byte for byte with the quotes included, so a tag written differently does
    // not match.
    if (!value.empty() && value.front() == '"')
        return value == etag;
    const auto date = HttpDate::Parse(value);
    return date && *date == modified;
}

}  // namespace vinylo::catalog
