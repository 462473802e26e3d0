#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vinylo::catalog {

// HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT"), in whole seconds since the epoch.
class HttpDate {
public:
    static std::string Format(int64_t seconds);
    // The preferred form, and the two obsolete ones every recipient must take:
    // "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994".
    static std::optional<int64_t> Parse(std::string_view text);
    // The current time, formatted (computed once a second at most).
    static std::string Now();
};

}  // namespace vinylo::catalog
