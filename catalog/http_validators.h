#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vinylo::catalog {

// What names one version of a file the catalogue serves (a song, a cover, a
// picture), so a client can ask "only if changed" and resume a download
// without splicing two versions together.
struct HttpValidators {
    std::string etag;      // a strong entity tag, quotes included: "\"3e8-18c2f\""
    int64_t modified = 0;  // seconds since the epoch

    // "\"<size>-<modified ms>\"" in hex, as a file's tag.
    static std::string FileTag(int64_t size, int64_t modifiedMs);

    // Puts ETag and Last-Modified on `response`.
    void Describe(httplib::Response& response) const;

    // The client already holds this version: If-None-Match names it (or "*"),
    // or, without If-None-Match, If-Modified-Since is not older than it. Answer 304.
    bool NotModified(const httplib::Request& request) const;

    // A Range may be applied: there is no If-Range, or it names this version
    // (the same strong tag, or exactly its date). Otherwise the whole file goes.
    bool RangeApplies(const httplib::Request& request) const;

    // Whether `list` (an If-None-Match value) holds `etag`, compared weakly.
    static bool ListHolds(std::string_view list, std::string_view etag);
};

}  // namespace vinylo::catalog
