/*
 * Turns a title or singer into a normalised key and finds query words in it, either as a plain
 * substring or as pinyin. The constructor normalises once and fills three parallel per-character
 * arrays: the text, each non-ASCII character's reading entry, and a mask of the letters its
 * readings begin with. Find sends pinyin words to a bit-set search, which asks Consumable how far
 * each key character can advance through the word.
 */
#include "catalog/search_key.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>
#include <bit>
#include <utility>

#include "catalog/pinyin_readings.h"

namespace vinylo::catalog {
namespace {

bool IsAsciiLetter(char32_t c) {
    return c >= U'a' && c <= U'z';
}

uint32_t LetterBit(char32_t c) {
    return IsAsciiLetter(c) ? 1u << (c - U'a') : 0;
}

QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

std::u32string SearchKey::Normalise(const QString& text) {
    // Case folding and then NFKC turn full-width and upper-case forms into the same code points.
    // Keeping only letters, numbers and marks makes "A-B" and "ab" equal keys.
    const QString folded = text.toCaseFolded().normalized(QString::NormalizationForm_KC);
    std::u32string out;
    out.reserve(static_cast<size_t>(folded.size()));
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            out.push_back(c);
    }
    return out;
}

SearchKey::SearchKey(std::string_view utf8) : chars_(Normalise(FromUtf8(utf8))) {
    entries_.reserve(chars_.size());
    initials_.reserve(chars_.size());
    for (const char32_t c : chars_) {
        // ASCII characters skip the table, because LetterBit already sets the bit for their own
        // letter.
        const int32_t entry = c < 0x80 ? PinyinReadings::kNone : PinyinReadings::EntryOf(c);
        uint32_t initials = LetterBit(c);
        for (const uint16_t id : PinyinReadings::Readings(entry))
            initials |= LetterBit(static_cast<char32_t>(PinyinReadings::Syllable(id).front()));
        entries_.push_back(entry);
        initials_.push_back(initials);
    }
}

std::vector<SearchKey::Word> SearchKey::Words(std::string_view utf8query, size_t maxWords) {
    std::vector<Word> words;
    // NFKC first, so an ideographic blank separates words too.
    const QString query = FromUtf8(utf8query).normalized(QString::NormalizationForm_KC);
    QString piece;
    std::vector<QString> pieces;
    for (const QChar c : query) {
        if (c.isSpace()) {
            if (!piece.isEmpty())
                pieces.push_back(std::exchange(piece, QString()));
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        pieces.push_back(piece);
    for (const QString& p : pieces) {
        if (words.size() == maxWords)
            break;
        Word word;
        word.text = Normalise(p);
        if (word.text.empty())
            continue;
        bool letters = false;
        for (const char32_t c : word.text)
            letters = letters || IsAsciiLetter(c);
        // Capping the length m at 63 keeps FindPinyin's bit 1 << m inside 64 bits. Longer words,
        // and words without an ASCII letter, match only as plain substrings.
        word.pinyin = letters && word.text.size() <= kMaxPinyinWord;
        words.push_back(std::move(word));
    }
    return words;
}

int SearchKey::Find(const Word& word) const {
    if (word.text.empty())
        return -1;
    if (word.pinyin)
        return FindPinyin(word.text);
    const size_t at = chars_.find(word.text);
    return at == std::u32string::npos ? -1 : static_cast<int>(at);
}

int SearchKey::Consumable(size_t j, const std::u32string& q, size_t p) const {
    // No reading starts with q[p], so only the character itself can take it.
    if (!(initials_[j] & LetterBit(q[p])))
        return chars_[j] == q[p] ? 1 : 0;
    int best = chars_[j] == q[p] ? 1 : 0;
    // Takes the longest prefix that any reading shares with the query from p: a reading "qing"
    // against "qit" takes 2.
    for (const uint16_t id : PinyinReadings::Readings(entries_[j])) {
        const std::string_view syllable = PinyinReadings::Syllable(id);
        size_t n = 0;
        while (n < syllable.size() && p + n < q.size() &&
               static_cast<char32_t>(syllable[n]) == q[p + n])
            ++n;
        best = std::max(best, static_cast<int>(n));
    }
    return best;
}

// Reachable query positions are a bit set: bit p means the first p characters of
// the word are taken by the key's characters so far. Each character takes one
// character of its own or the beginning of one of its readings.
int SearchKey::FindPinyin(const std::u32string& q) const {
    const size_t m = q.size();
    const uint64_t done = uint64_t{1} << m;
    const uint64_t within = (done << 1) - 1;
    for (size_t start = 0; start < chars_.size(); ++start) {
        if (chars_[start] != q[0] && !(initials_[start] & LetterBit(q[0])))
            continue;
        uint64_t reach = 1;
        for (size_t j = start; j < chars_.size() && reach != 0; ++j) {
            uint64_t next = 0;
            for (uint64_t bits = reach; bits != 0; bits &= bits - 1) {
                const auto p = static_cast<size_t>(std::countr_zero(bits));
                if (p >= m)
                    continue;
                const int n = Consumable(j, q, p);
                if (n > 0)
                    next |= ((uint64_t{1} << n) - 1) << (p + 1);
            }
            // For "qt" (m 2), a character with a reading starting with q moves bit 0 to bit 1. A
            // following character with one starting with t moves it to bit 2, the done bit, so
            // start is returned.
            if (next & done)
                return static_cast<int>(start);
            reach = next & within;
        }
    }
    return -1;
}

}  // namespace vinylo::catalog
