#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vinylo::catalog {

// The song search's request body as the client posts it:
// "input=…&filter=name&type=qq&page=1", form-encoded UTF-8.
struct SearchForm {
    static constexpr size_t kMaxBodyBytes = 64 << 10;

    std::string input;   // the words, decoded (UTF-8 as sent)
    std::string filter;  // "name"; the catalogue searches titles and singers either way
    std::string type;    // the music source; every source answers from the library
    size_t page = 1;     // from 1; a missing, malformed or lower number counts as 1

    // Fields are split at "&", names from values at the first "=";
    // "%XX" is a byte and "+" a blank; a malformed escape stays as it is.
    // Unknown fields are ignored; of a repeated field the first counts.
    static SearchForm Parse(std::string_view body);

    static std::string PercentDecode(std::string_view text);
};

}  // namespace vinylo::catalog
