#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vinylo::catalog {

// A title or a singer as a KTV song book looks it up: letters, digits and
// characters only (blanks and punctuation dropped), full-width forms folded to
// half-width (NFKC), case folded, and for each Chinese character its pinyin
// readings. Built once per song; matching allocates nothing.
class SearchKey {
public:
    // One word of a query, normalised the same way.
    struct Word {
        std::u32string text;
        // The word holds ASCII letters and is short enough to be read as
        // pinyin: each character of the key may be matched by the beginning of
        // one of its readings (initial, more letters, or the whole syllable).
        bool pinyin = false;
    };

    // Longest word matched as pinyin; longer words still match as text.
    static constexpr size_t kMaxPinyinWord = 63;

    SearchKey() = default;
    explicit SearchKey(std::string_view utf8);

    // The words of a query (split at blanks), at most `maxWords` of them; words
    // that normalise to nothing are dropped.
    static std::vector<Word> Words(std::string_view utf8query, size_t maxWords);

    // The key's normalised text (UTF-32).
    const std::u32string& text() const { return chars_; }
    size_t size() const { return chars_.size(); }

    // Where `word` first matches, in characters of the key (0: at its start),
    // or -1 when it does not match. An empty word matches nowhere.
    int Find(const Word& word) const;

private:
    static std::u32string Normalise(const QString& text);
    // How many characters of `q` from `p` on character `j` of the key can take.
    int Consumable(size_t j, const std::u32string& q, size_t p) const;
    int FindPinyin(const std::u32string& q) const;

    std::u32string chars_;
    std::vector<int32_t> entries_;    // PinyinReadings entry per character
    std::vector<uint32_t> initials_;  // bit c - 'a': a reading of the character starts with c
};

}  // namespace vinylo::catalog
