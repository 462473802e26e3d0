#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vinylo::catalog {

// The head of an HTTP/1.x request (request line and header lines), parsed
// strictly: anything a well-behaved client never sends is refused rather than
// guessed at, so no two readers of one request can disagree about where it
// ends. Bodies are framed by Content-Length only.
struct HttpHead {
    struct Limits {
        size_t maxHeadBytes = 32 << 10;   // request line and headers together
        size_t maxTargetBytes = 8 << 10;  // the request target
        size_t maxHeaderLines = 100;
    };

    enum class Verdict {
        Complete,
        Bad,            // 400: not HTTP as clients send it
        TargetTooLong,  // 414
        TooLarge,       // 431: too many or too long header lines
        Version,        // 505: not HTTP/1.x
    };

    Verdict verdict = Verdict::Bad;
    std::string method;
    std::string target;
    int minorVersion = 1;  // HTTP/1.0 or HTTP/1.1 (a later 1.x counts as 1.1)
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed

    std::optional<uint64_t> contentLength;
    bool chunked = false;         // a Transfer-Encoding was given (we take none)
    bool keepAlive = true;        // after the answer, the connection may stay open
    bool expectContinue = false;  // "Expect: 100-continue"

    // Where the head in `buffer` ends (the index just past its empty line), or
    // npos when it has not all arrived yet. `from` is where to resume a search
    // that found nothing before (a few bytes are looked at again).
    static size_t FindEnd(std::string_view buffer, size_t from = 0);

    // `head` is the whole head, its empty line included (as FindEnd framed it).
    static HttpHead Parse(std::string_view head, const Limits& limits);
    static HttpHead Parse(std::string_view head) { return Parse(head, Limits{}); }

    // The value of the first header named `name` (any case), or nothing.
    std::optional<std::string_view> Header(std::string_view name) const;

    // The target split into its path, percent-decoded ("+" stays), and its
    // query. An absolute target ("http://host/path") gives its path.
    static std::pair<std::string, std::string> SplitTarget(std::string_view target);
    static std::string PercentDecode(std::string_view text, bool plusIsBlank);

    static bool IsToken(std::string_view text);
    // `text` without the blanks (spaces and tabs) at either end.
    static std::string_view TrimBlanks(std::string_view text);
};

}  // namespace vinylo::catalog
