/*
 * Answers reading lookups from generated tables: kEntries is sorted by character, and each entry
 * names a run of syllable ids in kReadingIds, which index kSyllables.
 */
#include "catalog/pinyin_readings.h"

#include <algorithm>
#include <iterator>

namespace vinylo::catalog {
namespace {

struct PinyinEntry {
    char32_t character;
    std::uint32_t first;  // into kReadingIds
    std::uint8_t count;
};

#include "catalog/pinyin_table_data.inc"

}  // namespace

// The binary search relies on kEntries ascending by character, which holds because the generator
// writes it from an ordered map.
int32_t PinyinReadings::EntryOf(char32_t c) {
    const auto* end = std::end(kEntries);
    const auto* found =
        std::lower_bound(std::begin(kEntries), end, c,
                         [](const PinyinEntry& e, char32_t value) { return e.character < value; });
    if (found == end || found->character != c)
        return kNone;
    return static_cast<int32_t>(found - std::begin(kEntries));
}

std::span<const uint16_t> PinyinReadings::Readings(int32_t entry) {
    // kNone and every other index out of range give an empty span.
    if (entry < 0 || static_cast<size_t>(entry) >= std::size(kEntries))
        return {};
    const PinyinEntry& e = kEntries[entry];
    return std::span<const uint16_t>(kReadingIds + e.first, e.count);
}

std::string_view PinyinReadings::Syllable(uint16_t id) {
    // An id outside kSyllables gives an empty view instead of reading past the table.
    return id < std::size(kSyllables) ? kSyllables[id] : std::string_view();
}

std::vector<std::string_view> PinyinReadings::Of(char32_t c) {
    std::vector<std::string_view> out;
    for (uint16_t id : Readings(EntryOf(c)))
        out.push_back(Syllable(id));
    return out;
}

}  // namespace vinylo::catalog
