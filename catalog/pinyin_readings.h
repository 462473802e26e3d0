#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vinylo::catalog {

// The toneless Mandarin readings of Chinese characters, from the Unihan database
// (compiled in at build time). Modern readings come first, the most common one
// leading; "ü" is written "v" and also indexed as "u". A polyphonic character has
// all of its readings: 重 reads "zhong" and "chong".
class PinyinReadings {
public:
    // A character's place in the table, or kNone for a character without a reading
    // (letters, digits, kana ...). Looking up once and keeping the place makes
    // repeated reading lists cheap.
    static constexpr int32_t kNone = -1;
    static int32_t EntryOf(char32_t c);

    // The syllable ids of an entry (kNone gives none).
    static std::span<const uint16_t> Readings(int32_t entry);

    // The ASCII letters of a syllable id.
    static std::string_view Syllable(uint16_t id);

    // All readings of `c` as text, for tests and tools.
    static std::vector<std::string_view> Of(char32_t c);
};

}  // namespace vinylo::catalog
