/*
 * Parses the head of an HTTP/1.x request and splits its parts. FindEnd tells a reader where the
 * head ends in a growing buffer. Parse then splits that head into lines, checks the request line
 * and each header, and derives the body length, chunking, keep-alive and Expect flags. It leaves
 * the verdict at its default for malformed input and sets Complete only at the end. SplitTarget
 * and PercentDecode turn the target into a decoded path and a raw query.
 */
#include "catalog/http_head.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vinylo::catalog {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   // Only ASCII A to Z are folded; every other byte compares as it is.
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Calls `each` with every trimmed, non-empty element of a comma-separated list.
template <typename F>
void ForEachListItem(std::string_view list, F each) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = HttpHead::TrimBlanks(list.substr(0, comma));
        if (!item.empty())
            each(item);
        if (comma == std::string_view::npos)
            break;
        // Empty items, as in "a,,b", are skipped.
        list.remove_prefix(comma + 1);
    }
}

// A header value: blanks, visible ASCII and bytes above it; no control bytes.
bool IsFieldValue(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // Tab and bytes from 0x20 up are allowed except DEL, so UTF-8 in a value passes.
        return b == '\t' || (b >= 0x20 && b != 0x7F);
    });
}

// A request target: visible ASCII only (everything else comes percent-encoded).
bool IsTarget(std::string_view target) {
    return !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b < 0x7F;
    });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "HTTP/1.1" -> its minor version; -1 for a malformed version, -2 for another major.
int MinorVersion(std::string_view version) {
    // Only the exact form "HTTP/d.d" is taken: "HTTP/1.0" gives 0, "HTTP/2.0" gives -2,
    // "HTTP/1.10" gives -1.
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
        version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9')
        return -1;
    if (version[5] != '1')
        return -2;
    return version[7] - '0';
}

}  // namespace

std::string_view HttpHead::TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool HttpHead::IsToken(std::string_view text) {
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kMarks.find(c) != std::string_view::npos;
    });
}

size_t HttpHead::FindEnd(std::string_view buffer, size_t from) {
    // Empty lines before the request line are skipped, as HTTP asks.
    size_t start = 0;
    while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n'))
        ++start;
    // Scanning resumes three bytes before `from`, enough to see a "\n\r\n" split across two reads,
    // and never inside the leading empty lines.
    size_t at = std::max(start, from >= 3 ? from - 3 : 0);
    while (at < buffer.size()) {
        const void* found = std::memchr(buffer.data() + at, '\n', buffer.size() - at);
        if (!found)
            return std::string_view::npos;
        const size_t i = static_cast<size_t>(static_cast<const char*>(found) - buffer.data());
        // A head ends at LF LF or LF CR LF, and the result is the index just past it: for "GET /
        // HTTP/1.1\r\nHost: a\r\n\r\n" the LF after "a" is followed by CR LF, giving the buffer's
        // full length.
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return i + 3;
        at = i + 1;
    }
    return std::string_view::npos;
}

HttpHead HttpHead::Parse(std::string_view head, const Limits& limits) {
    HttpHead h;
    // The size limit is checked before any other work, on the head as given.
    if (head.size() > limits.maxHeadBytes) {
        h.verdict = Verdict::TooLarge;
        return h;
    }
    while (!head.empty() && (head.front() == '\r' || head.front() == '\n'))
        head.remove_prefix(1);

    // Lines end in CRLF or a bare LF; a CR anywhere else is refused.
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const size_t lf = head.find('\n');
        std::string_view line = head.substr(0, lf);
        head.remove_prefix(lf == std::string_view::npos ? head.size() : lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A CR inside a line stops parsing with the default verdict.
        if (line.find('\r') != std::string_view::npos)
            return h;
        if (line.empty())
            break;
        lines.push_back(line);
    }
    if (lines.empty())
        return h;

    // The request line: METHOD SP target SP HTTP/1.x, single blanks only.
    const std::string_view requestLine = lines.front();
    const size_t sp1 = requestLine.find(' ');
    // Both blanks must exist; any text after a third blank becomes part of the version, which then
    // fails MinorVersion.
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos)
        return h;
    const std::string_view method = requestLine.substr(0, sp1);
    const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = requestLine.substr(sp2 + 1);
    // The target's length is checked before its characters, so an over-long target gets its own
    // verdict.
    if (target.size() > limits.maxTargetBytes) {
        h.verdict = Verdict::TargetTooLong;
        return h;
    }
    if (!IsToken(method) || !IsTarget(target))
        return h;
    const int minor = MinorVersion(version);
    // Another major version has its own verdict; the method and target are not stored for it.
    if (minor == -2)
        h.verdict = Verdict::Version;
    if (minor < 0)
        return h;
    h.method = method;
    h.target = target;
    // Minor versions above 1 are handled as HTTP/1.1.
    h.minorVersion = std::min(minor, 1);

    if (lines.size() - 1 > limits.maxHeaderLines) {
        h.verdict = Verdict::TooLarge;
        return h;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // A line starting with a blank, a folded continuation, has a name that is not a token and
        // is refused.
        const size_t colon = line.find(':');
        // No folded lines, no blank before the colon.
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return h;
        const std::string_view value = HttpHead::TrimBlanks(line.substr(colon + 1));
        if (!IsFieldValue(value))
            return h;
        h.headers.emplace_back(line.substr(0, colon), value);
    }

    int hosts = 0;
    h.keepAlive = h.minorVersion >= 1;
    for (const auto& [name, value] : h.headers) {
        if (EqualsIgnoringCase(name, "Content-Length")) {
            bool bad = false;
            // Content-Length may repeat, in one header or several, only with the same value: "5,
            // 5" gives 5, while "5, 6", an empty value or a number too large for 64 bits is
            // refused.
            ForEachListItem(value, [&](std::string_view item) {
                uint64_t length = 0;
                const auto [end, error] =
                    std::from_chars(item.data(), item.data() + item.size(), length);
                if (error != std::errc() || end != item.data() + item.size() ||
                    item.find_first_not_of("0123456789") != std::string_view::npos ||
                    (h.contentLength && *h.contentLength != length))
                    bad = true;
                else
                    h.contentLength = length;
            });
            if (bad || value.empty())
                return h;
        } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
            // Any Transfer-Encoding value sets chunked.
            h.chunked = true;
        } else if (EqualsIgnoringCase(name, "Host")) {
            ++hosts;
        } else if (EqualsIgnoringCase(name, "Connection")) {
            ForEachListItem(value, [&](std::string_view item) {
                // keep-alive only turns persistence on for HTTP/1.0, where it starts off.
                if (EqualsIgnoringCase(item, "close"))
                    h.keepAlive = false;
                else if (EqualsIgnoringCase(item, "keep-alive") && h.minorVersion == 0)
                    h.keepAlive = true;
            });
        } else if (EqualsIgnoringCase(name, "Expect")) {
            // Expect: 100-continue counts only for HTTP/1.1; the last Expect header decides.
            h.expectContinue = h.minorVersion >= 1 && EqualsIgnoringCase(value, "100-continue");
        }
    }
    // HTTP/1.1 asks for exactly one Host; none may give two.
    if (hosts > 1 || (h.minorVersion >= 1 && hosts == 0))
        return h;
    // "close" wins over "keep-alive" in any order.
    for (const auto& [name, value] : h.headers)
        if (EqualsIgnoringCase(name, "Connection"))
            ForEachListItem(value, [&](std::string_view item) {
                // This second pass is needed because in the first an HTTP/1.0 "keep-alive" after a
                // "close" turns keep-alive back on.
                if (EqualsIgnoringCase(item, "close"))
                    h.keepAlive = false;
            });
    h.verdict = Verdict::Complete;
    return h;
}

// Returns the first header with that name, compared without regard to case.
std::optional<std::string_view> HttpHead::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoringCase(key, name))
            return std::string_view(value);
    return std::nullopt;
}

std::string HttpHead::PercentDecode(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '%' needs two hex digits after it to be decoded; otherwise it is kept, so "%zz" stays
        // "%zz".
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            // plusIsBlank turns '+' into a space, as form-encoded queries use it.
            out.push_back(plusIsBlank && c == '+' ? ' ' : c);
        }
    }
    return out;
}

std::pair<std::string, std::string> HttpHead::SplitTarget(std::string_view target) {
    std::string rest(target);
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (target.size() >= scheme.size() &&
            EqualsIgnoringCase(target.substr(0, scheme.size()), scheme)) {
            const size_t end = rest.find_first_of("/?", scheme.size());
            rest = end == std::string::npos ? std::string("/") : rest.substr(end);
            if (rest.front() == '?')
                rest.insert(0, 1, '/');
            break;
        }
    }
    const size_t question = rest.find('?');
    std::string query = question == std::string::npos ? std::string() : rest.substr(question + 1);
    // Only the path is decoded; the query is returned as sent.
    return {PercentDecode(std::string_view(rest).substr(0, question), false), std::move(query)};
}

}  // namespace vinylo::catalog
