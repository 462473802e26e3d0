/*
 * Turns a Range header value and a file size into one inclusive byte span, the whole file, or an
 * unsatisfiable request. Parse trims blanks and accepts the unit in any case. It reads both ends
 * with Number, so signs, extra characters and overflow all fail.
 */
#include "catalog/byte_range.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "catalog/http_head.h"

namespace vinylo::catalog {
namespace {

std::optional<int64_t> Number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects trailing characters such as "12x", values beyond int64 and negative values.
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

bool StartsWithBytes(std::string_view s) {
    constexpr std::string_view kUnit = "bytes=";
    if (s.size() < kUnit.size())
        return false;
    for (size_t i = 0; i < kUnit.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != kUnit[i])
            return false;
    return true;
}

}  // namespace

ByteRange ByteRange::Parse(std::string_view header, int64_t size) {
    ByteRange range;
    header = HttpHead::TrimBlanks(header);
    if (header.empty())
        return range;
    const ByteRange unsatisfiable{Kind::Unsatisfiable, 0, 0};
    // A unit other than bytes is not ours to judge: the whole file goes.
    if (!StartsWithBytes(header))
        return range;
    const std::string_view asked = HttpHead::TrimBlanks(header.substr(6));
    if (asked.find(',') != std::string_view::npos)
        return range;
    const size_t dash = asked.find('-');
    if (dash == std::string_view::npos)
        return unsatisfiable;
    const std::string_view from = HttpHead::TrimBlanks(asked.substr(0, dash));
    const std::string_view to = HttpHead::TrimBlanks(asked.substr(dash + 1));
    if (from.empty()) {
        // The last n bytes.
        const std::optional<int64_t> n = Number(to);
        if (!n || *n == 0 || size == 0)
            return unsatisfiable;
        // Suffix form: "bytes=-100" on a 50-byte file clamps to 0-49, and on a 1000-byte file
        // gives 900-999.
        return {Kind::Part, size - std::min(*n, size), size - 1};
    }
    const std::optional<int64_t> first = Number(from);
    // An open end runs to the last byte: "bytes=500-" on 1000 bytes gives 500-999.
    const std::optional<int64_t> last = to.empty() ? std::optional<int64_t>(size - 1) : Number(to);
    if (!first || !last || *last < *first || *first >= size)
        return unsatisfiable;
    // The end is clamped, so "bytes=0-99999" on 1000 bytes gives 0-999. A start at or past the
    // size, as in "bytes=1000-", was already refused above as unsatisfiable.
    return {Kind::Part, *first, std::min(*last, size - 1)};
}

}  // namespace vinylo::catalog
