// Build-time generator of the pinyin table: reads Unihan_Readings.txt.bz2 (Debian's
// unicode-data) and writes the toneless Mandarin readings of every character as C++
// arrays for pinyin_readings.cpp.
//   vinylo_pinyin_table_gen Unihan_Readings.txt.bz2 OUT.inc
#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "vinylo_pinyin_table_gen: %s\n", why.c_str());
    std::exit(1);
}

std::string ReadBzip2(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        Fail(std::string("cannot open ") + path);
    int error = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    if (error != BZ_OK)
        Fail(std::string("not a bzip2 file: ") + path);
    std::string text;
    char buffer[1 << 16];
    while (error == BZ_OK) {
        const int n = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
        if (error == BZ_OK || error == BZ_STREAM_END)
            text.append(buffer, static_cast<size_t>(n));
    }
    if (error != BZ_STREAM_END)
        Fail(std::string("damaged bzip2 data in ") + path);
    BZ2_bzReadClose(&error, bz);
    std::fclose(file);
    return text;
}

// Next code point of UTF-8 text at `i`; the data file is well-formed UTF-8.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + static_cast<size_t>(length) > s.size())
        Fail("truncated UTF-8");
    char32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(length);
    return cp;
}

// The toneless ASCII form of one pinyin syllable as Unihan writes it ("lǜ" -> "lv",
// "ê̄" -> "e", "ḿ" -> "m"). A letter this table does not know stops the build, so new
// data can never slip through half converted.
std::string Toneless(std::string_view syllable) {
    static const std::map<char32_t, char> kLetters = {
        {U'à', 'a'}, {U'á', 'a'}, {U'ǎ', 'a'}, {U'ā', 'a'}, {U'è', 'e'}, {U'é', 'e'}, {U'ě', 'e'},
        {U'ē', 'e'}, {U'ê', 'e'}, {U'ề', 'e'}, {U'ế', 'e'}, {U'ì', 'i'}, {U'í', 'i'}, {U'ǐ', 'i'},
        {U'ī', 'i'}, {U'ò', 'o'}, {U'ó', 'o'}, {U'ǒ', 'o'}, {U'ō', 'o'}, {U'ù', 'u'}, {U'ú', 'u'},
        {U'ǔ', 'u'}, {U'ū', 'u'}, {U'ü', 'v'}, {U'ǜ', 'v'}, {U'ǘ', 'v'}, {U'ǚ', 'v'}, {U'ǖ', 'v'},
        {U'ń', 'n'}, {U'ň', 'n'}, {U'ǹ', 'n'}, {U'ḿ', 'm'},
    };
    std::string out;
    for (size_t i = 0; i < syllable.size();) {
        const char32_t cp = NextCodePoint(syllable, i);
        if (cp >= U'a' && cp <= U'z') {
            out.push_back(static_cast<char>(cp));
        } else if (cp >= 0x300 && cp <= 0x36F) {
            continue;  // a combining tone mark
        } else if (auto letter = kLetters.find(cp); letter != kLetters.end()) {
            out.push_back(letter->second);
        } else {
            Fail("unknown letter in reading \"" + std::string(syllable) + "\"");
        }
    }
    return out;
}

// The syllables of one field value: "zhòng chóng", "zhòng(1823) chóng(329)",
// "0149.100:chóng 1502.040:zhòng", "63680.020:zhòng,chóng,tóng".
std::vector<std::string> SyllablesOf(const std::string& value) {
    std::vector<std::string> out;
    std::istringstream words(value);
    std::string word;
    while (words >> word) {
        if (const size_t colon = word.rfind(':'); colon != std::string::npos)
            word.erase(0, colon + 1);
        if (const size_t paren = word.find('('); paren != std::string::npos)
            word.erase(paren);
        std::istringstream pieces(word);
        std::string piece;
        while (std::getline(pieces, piece, ','))
            if (!piece.empty())
                out.push_back(Toneless(piece));
    }
    return out;
}

struct Fields {
    std::vector<std::string> mandarin, pinlu, xhc, tghz, hanyu;
};

void AddUnique(std::vector<std::string>& to, const std::vector<std::string>& from) {
    for (const std::string& s : from)
        if (!s.empty() && std::find(to.begin(), to.end(), s) == to.end())
            to.push_back(s);
}

// Modern readings first (kMandarin, the most common one, leads); the historic
// dictionary of kHanyuPinyin only for a character that has no modern reading.
// A "v" (ü) syllable is also indexed with "u", as many people type it.
std::vector<std::string> ReadingsOf(const Fields& f) {
    std::vector<std::string> readings;
    AddUnique(readings, f.mandarin);
    AddUnique(readings, f.pinlu);
    AddUnique(readings, f.xhc);
    AddUnique(readings, f.tghz);
    if (readings.empty())
        AddUnique(readings, f.hanyu);
    std::vector<std::string> withU;
    for (const std::string& r : readings)
        if (r.find('v') != std::string::npos) {
            std::string u = r;
            std::replace(u.begin(), u.end(), 'v', 'u');
            withU.push_back(u);
        }
    AddUnique(readings, withU);
    return readings;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        Fail("usage: vinylo_pinyin_table_gen Unihan_Readings.txt.bz2 OUT.inc");
    const std::string text = ReadBzip2(argv[1]);

    std::map<char32_t, Fields> chars;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("U+", 0) != 0)
            continue;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos)
            Fail("malformed line: " + line);
        const auto cp = static_cast<char32_t>(std::stoul(line.substr(2, tab1 - 2), nullptr, 16));
        const std::string field = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string value = line.substr(tab2 + 1);
        Fields& f = chars[cp];
        if (field == "kMandarin")
            f.mandarin = SyllablesOf(value);
        else if (field == "kHanyuPinlu")
            f.pinlu = SyllablesOf(value);
        else if (field == "kXHC1983")
            f.xhc = SyllablesOf(value);
        else if (field == "kTGHZ2013")
            f.tghz = SyllablesOf(value);
        else if (field == "kHanyuPinyin")
            f.hanyu = SyllablesOf(value);
    }

    std::map<char32_t, std::vector<std::string>> readings;
    std::set<std::string> syllableSet;
    for (const auto& [cp, fields] : chars) {
        std::vector<std::string> r = ReadingsOf(fields);
        if (r.empty())
            continue;
        if (r.size() > 255)
            Fail("too many readings");
        syllableSet.insert(r.begin(), r.end());
        readings.emplace(cp, std::move(r));
    }
    if (readings.size() < 20000)
        Fail("the data file holds far fewer Mandarin readings than Unihan has");
    const std::vector<std::string> syllables(syllableSet.begin(), syllableSet.end());
    auto idOf = [&](const std::string& s) {
        return std::lower_bound(syllables.begin(), syllables.end(), s) - syllables.begin();
    };

    std::ostringstream out;
    out << "// Generated by vinylo_pinyin_table_gen from Unihan_Readings.txt: do not edit.\n";
    out << "inline constexpr std::string_view kSyllables[] = {\n";
    for (const std::string& s : syllables)
        out << "\"" << s << "\",\n";
    out << "};\n";
    out << "inline constexpr PinyinEntry kEntries[] = {\n";
    size_t first = 0;
    for (const auto& [cp, r] : readings) {
        out << "{0x" << std::hex << static_cast<unsigned long>(cp) << std::dec << "," << first
            << "," << r.size() << "},\n";
        first += r.size();
    }
    out << "};\n";
    out << "inline constexpr std::uint16_t kReadingIds[] = {\n";
    size_t column = 0;
    for (const auto& [cp, r] : readings)
        for (const std::string& s : r)
            out << idOf(s) << (++column % 16 == 0 ? ",\n" : ",");
    out << "\n};\n";

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file)
        Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
