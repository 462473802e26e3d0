#pragma once

#include <cstdint>
#include <string_view>

namespace vinylo::catalog {

// The part of a file a Range header asks for ("bytes=0-99", "bytes=500-",
// "bytes=-100"). One range only: a list of ranges is answered with the whole
// file, which HTTP allows and every player is content with; so is a range in
// a unit other than bytes.
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };

    Kind kind = Kind::Whole;
    int64_t first = 0;  // for Part: the first and last byte, both inside the file
    int64_t last = 0;

    // `header` is the Range header's value (empty: none); `size` the file's size.
    static ByteRange Parse(std::string_view header, int64_t size);
};

}  // namespace vinylo::catalog
