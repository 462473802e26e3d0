/*
 * Cuts GBK text at a character boundary.
 */
#include "server/room_limits.h"

namespace vinylo::server {

std::string CutGbk(std::string_view text, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        // A byte of 0x80 or more with a byte after it starts a two-byte character; a lone final
        // byte counts as one.
        const bool lead = static_cast<unsigned char>(text[end]) >= 0x80 && end + 1 < text.size();
        const std::size_t next = end + (lead ? 2 : 1);
        if (next > maxBytes)
            break;
        end = next;
    }
    return std::string(text.substr(0, end));
}

}  // namespace vinylo::server
