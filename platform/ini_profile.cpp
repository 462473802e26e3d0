/*
 * Parses GBK INI text line by line into sections that keep every raw line, so a save writes
 * untouched lines back byte for byte. FromBytes splits the text on LF and hands each line to
 * AddLine, which indexes headers in sectionIndex_ and keys in their section's map by folded name,
 * keeping the first of any duplicates. ReadString and WriteString turn Qt names into trimmed GBK
 * with StorableName, fold them and look both up. WriteString edits or inserts one line and keeps
 * the indexes and lastKeyLine in step. ToBytes joins the lines in order, and Save writes them
 * through WriteFileAtomically.
 */
#include "platform/ini_profile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>

#include "platform/atomic_file.h"
#include "platform/gbk_text.h"
#include "protocol/gbk.h"

namespace vinylo::platform {
namespace {

// The blanks that Trim strips and that NeedsQuotes guards against at either end of a value;
// LeadingNumber also skips them before the sign.
constexpr std::string_view kBlanks = " \t\r\n\v\f";
// Every line that WriteString builds ends in CR LF, and so does a line that EndLine completes.
constexpr std::string_view kLineEnd = "\r\n";

// The first byte of a two-byte GBK character (or of a GB18030 pair). Its
// second byte may be any of 0x40..0xFE, ASCII letters, "[", "]" and "\"
// among them, so every scan below steps over whole characters.
bool IsLeadByte(char c) {
    // Any byte of 0x81 or above counts as a lead. A lone lead byte at the very end of a text has
    // nothing after it, and the loops below either check for that or step past the end.
    return static_cast<unsigned char>(c) >= 0x81;
}

// Both ends lose any of kBlanks, so the line ending of a raw line goes too; an all-blank text
// gives an empty view. The view points into text and lives only as long as those bytes.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Names compare with their ASCII letters folded to lower case; the bytes of
// a GBK character are left alone.
std::string Fold(std::string_view name) {
    std::string folded(name);
    // A lead byte makes the loop skip the byte after it, so a trail byte such as 0x41 ('A') inside
    // a GBK character is never folded to 'a'.
    for (size_t i = 0; i < folded.size(); ++i) {
        if (IsLeadByte(folded[i])) {
            ++i;
        } else if (folded[i] >= 'A' && folded[i] <= 'Z') {
            folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
        }
    }
    return folded;
}

// Scans forward because only a forward scan knows which bytes are trail bytes. A ']' that is the
// second byte of a character is skipped, and the last standalone one wins.
size_t FindLastAscii(std::string_view text, char wanted) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLeadByte(text[i])) {
            ++i;
        } else if (text[i] == wanted) {
            found = i;
        }
    }
    return found;
}

// Other is a line that is neither blank, a comment, a header nor a key; AddLine still counts it as
// part of a section's body when it sets lastKeyLine.
enum class Kind { Blank, Comment, Header, Key, Other };

struct Parsed {
    Kind kind = Kind::Blank;
    std::string_view name;   // section or key, trimmed
    std::string_view value;  // trimmed
};

// Classifies one raw line, line ending included. For "[Net] ; x" the last standalone ']' is at 4,
// so the header name is "Net" and the rest is ignored; a '[' line without ']' is Other.
Parsed ParseLine(std::string_view raw) {
    const std::string_view text = Trim(raw);
    if (text.empty())
        return {};
    if (text.front() == ';')
        return {Kind::Comment, {}, {}};
    if (text.front() == '[') {
        const size_t close = FindLastAscii(text, ']');
        if (close == std::string_view::npos)
            return {Kind::Other, {}, {}};
        // close is at least 1, because position 0 holds '[', so close - 1 never wraps.
        return {Kind::Header, Trim(text.substr(1, close - 1)), {}};
    }
    // "=" is below every second byte of a GBK character.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return {Kind::Other, {}, {}};
    // A key line needs a name that is not blank before the first '=', so "=5" is Other. Everything
    // after that '=' is the value, further '=' signs included.
    const std::string_view key = Trim(text.substr(0, equals));
    if (key.empty())
        return {Kind::Other, {}, {}};
    return {Kind::Key, key, Trim(text.substr(equals + 1))};
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// The text of a double-quoted value when it is made only of plain
// characters and the four escapes; false otherwise.
bool Unescape(std::string_view inner, std::string& out) {
    out.clear();
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // A lead byte with a byte after it is copied as a pair, so a second byte of 0x5C ('\') is
        // not taken as an escape.
        if (IsLeadByte(c) && i + 1 < inner.size()) {
            out += inner.substr(i, 2);
            ++i;
        } else if (c == '"') {
            return false;
        } else if (c == '\\') {
            // A backslash at the very end has nothing left to escape.
            if (++i == inner.size())
                return false;
            switch (inner[i]) {
                case 'r':
                    out += '\r';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '"':
                    out += '"';
                    break;
                default:
                    return false;
            }
        } else {
            out += c;
        }
    }
    return true;
}

// Strips one pair of matching quotes. "\"a\\nb\"" unescapes to a, line feed, b; 'x' gives x; and
// "\"a\"b\"" fails Unescape on its middle quote, so it gives the inner a"b unchanged.
std::string DecodeValue(std::string_view value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
        const std::string_view inner = value.substr(1, value.size() - 2);
        std::string text;
        if (value.front() == '"' && Unescape(inner, text))
            return text;
        return std::string(inner);  // as the Windows functions read it
    }
    return std::string(value);
}

// Whether the plain form would read back as another text: line breaks end
// the line, blanks at the ends are trimmed, one pair of quotes is removed.
bool NeedsQuotes(std::string_view text) {
    if (text.empty())
        return false;
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return true;
    if (kBlanks.find(text.front()) != std::string_view::npos ||
        kBlanks.find(text.back()) != std::string_view::npos)
        return true;
    // A text already wrapped in a matching pair, such as 'x', would lose its quotes on reading, so
    // it is quoted itself.
    return text.size() >= 2 && IsQuote(text.front()) && text.back() == text.front();
}

// The escapes written here are exactly those that Unescape undoes, so DecodeValue returns the
// text. Example: " a" needs quotes for its leading blank and becomes "\" a\""; on reading, Trim
// leaves the quoted form alone and DecodeValue strips the quotes back to " a".
std::string EncodeValue(std::string_view text) {
    if (!NeedsQuotes(text))
        return std::string(text);
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // As in Unescape, a character's second byte is copied with its lead and is never escaped.
        if (IsLeadByte(c) && i + 1 < text.size()) {
            out += text.substr(i, 2);
            ++i;
            continue;
        }
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

// Digits accumulate in a long long capped at INT_MAX + 1, so a long run of digits cannot overflow.
// The cap is one past INT_MAX so that "-2147483648" reaches INT_MIN exactly, while "99999999999"
// stays at INT_MAX.
int LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && kBlanks.find(text[i]) != std::string_view::npos)
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = std::min<long long>(number * 10 + (text[i] - '0'), 1LL + INT_MAX);
    }
    if (negative)
        return static_cast<int>(std::max<long long>(-number, INT_MIN));
    return static_cast<int>(std::min<long long>(number, INT_MAX));
}

// A name as it is stored: GBK, blanks around it trimmed. False when no line
// of the file can hold it.
bool StorableName(const QString& name, std::string& out) {
    // A name that holds CR, LF or a zero byte after conversion cannot sit on one line. Otherwise
    // its outer blanks are trimmed, because ParseLine trims names when it reads them.
    const std::string gbk = ToGbk(name);
    if (gbk.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return false;
    out = std::string(Trim(gbk));
    return true;
}

}  // namespace

// sections_ starts with the preamble entry for lines before any header, so sections_.back() always
// exists in AddLine and WriteString.
IniProfile::IniProfile() : sections_(1) {}

// Missing is a path that does not exist. Unreadable is one that is not a regular file, cannot be
// opened or fails while being read.
IniProfile IniProfile::Load(const QString& path) {
    IniProfile profile;
    const QFileInfo info(path);
    if (!info.exists()) {
        profile.source_ = Source::Missing;
        return profile;
    }
    QFile file(path);
    // Only a regular file: reading a pipe or a device could block or never end.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        profile.source_ = Source::Unreadable;
        return profile;
    }
    // Reading one byte past kMaxBytes lets FromBytes see an oversized file as TooLarge without
    // reading all of it.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxBytes) + 1);
    if (file.error() != QFileDevice::NoError) {
        profile.source_ = Source::Unreadable;
        return profile;
    }
    return FromBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

IniProfile IniProfile::FromBytes(std::string_view gbk) {
    IniProfile profile;
    // Both bounds are checked before any line is stored, so a file one byte or one line over gives
    // an empty profile.
    if (gbk.size() > kMaxBytes ||
        static_cast<size_t>(std::count(gbk.begin(), gbk.end(), '\n')) > kMaxLines) {
        profile.source_ = Source::TooLarge;
        return profile;
    }
    // Each piece keeps its '\n' (and any '\r' before it), so ToBytes rebuilds the bytes exactly; a
    // last line without a newline is kept without one.
    while (!gbk.empty()) {
        const size_t end = gbk.find('\n');
        const size_t length = end == std::string_view::npos ? gbk.size() : end + 1;
        profile.AddLine(gbk.substr(0, length));
        gbk.remove_prefix(length);
    }
    profile.source_ = Source::Loaded;
    return profile;
}

void IniProfile::AddLine(std::string_view raw) {
    const Parsed parsed = ParseLine(raw);
    // A header always opens a new Section, but only the first header of a folded name is indexed.
    // A later duplicate's lines are kept and saved but never looked up.
    if (parsed.kind == Kind::Header) {
        sectionIndex_.try_emplace(Fold(parsed.name), sections_.size());
        sections_.emplace_back().lines.push_back(std::string(raw));
        return;
    }
    Section& section = sections_.back();
    const size_t index = section.lines.size();
    section.lines.push_back(std::string(raw));
    // Keys before the first header are not indexed, so they can never be read or replaced.
    const bool inPreamble = sections_.size() == 1;
    if (parsed.kind == Kind::Key && !inPreamble)
        section.keys.try_emplace(Fold(parsed.name), index);
    // lastKeyLine follows key and Other lines but not comments or blanks, so a new key goes after
    // the last line of content and before any trailing comments. In a section with neither, it
    // stays 0, the header.
    if (parsed.kind == Kind::Key || parsed.kind == Kind::Other)
        section.lastKeyLine = index;
}

// The pointer points into sections_ and is valid only until sections_ grows.
const IniProfile::Section* IniProfile::FindSection(const std::string& folded) const {
    const auto found = sectionIndex_.find(folded);
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

// The key's stored line is parsed again for its value. A name the file cannot hold, an unknown
// section or an unknown key gives an empty string.
QString IniProfile::ReadString(const QString& section, const QString& key) const {
    std::string sectionName, keyName;
    if (!StorableName(section, sectionName) || !StorableName(key, keyName))
        return {};
    const Section* found = FindSection(Fold(sectionName));
    if (!found)
        return {};
    const auto line = found->keys.find(Fold(keyName));
    if (line == found->keys.end())
        return {};
    return FromGbk(DecodeValue(ParseLine(found->lines[line->second]).value));
}

bool IniProfile::HasSection(const QString& section) const {
    std::string sectionName;
    return StorableName(section, sectionName) && FindSection(Fold(sectionName)) != nullptr;
}

// The read text is converted back to GBK so its digits can be scanned; an empty text gives 0.
int IniProfile::ReadInt(const QString& section, const QString& key) const {
    return LeadingNumber(ToGbk(ReadString(section, key)));
}

// A line without a line ending gets CR LF before anything is put after it; without that, the next
// line would run into it.
void IniProfile::EndLine(std::string& line) {
    if (line.empty() || line.back() != '\n')
        line += kLineEnd;
}

bool IniProfile::WriteString(const QString& section, const QString& key, const QString& value) {
    std::string sectionName, keyName;
    if (!StorableName(section, sectionName) || !StorableName(key, keyName))
        return false;
    // These checks run after trimming: " =x" fails on its '=', and a key made only of blanks fails
    // as empty.
    if (keyName.empty() || keyName.find('=') != std::string::npos || keyName.front() == '[' ||
        keyName.front() == ';')
        return false;
    const std::string gbk = ToGbk(value);
    // The value is cut at its first zero byte and encoded once; the result is then used for
    // whichever line gets written.
    const std::string rest = "=" + EncodeValue(protocol::TextUpToZero(gbk)) + std::string(kLineEnd);
    const std::string foldedKey = Fold(keyName);

    const auto sectionAt = sectionIndex_.find(Fold(sectionName));
    if (sectionAt == sectionIndex_.end()) {
        if (!sections_.back().lines.empty())
            EndLine(sections_.back().lines.back());
        sectionIndex_.emplace(Fold(sectionName), sections_.size());
        Section& added = sections_.emplace_back();
        added.lines.push_back("[" + sectionName + "]" + std::string(kLineEnd));
        added.lines.push_back(keyName + rest);
        added.keys.emplace(foldedKey, 1);
        added.lastKeyLine = 1;
        return true;
    }
    Section& target = sections_[sectionAt->second];
    const auto keyAt = target.keys.find(foldedKey);
    if (keyAt != target.keys.end()) {
        // The name keeps its spelling in the file.
        std::string& existing = target.lines[keyAt->second];
        // Only what follows the name is replaced. The name is taken from the stored line, so
        // writing "HOST" keeps an existing "Host".
        existing = std::string(ParseLine(existing).name) + rest;
        return true;
    }
    // Only blank and comment lines follow lastKeyLine, so no key moves.
    EndLine(target.lines[target.lastKeyLine]);
    // Example: header at 0, keys at 1 and 2, and a comment at 3 give lastKeyLine 2; the new key
    // goes in at 3 and the comment moves to 4.
    const size_t index = target.lastKeyLine + 1;
    target.lines.insert(target.lines.begin() + static_cast<std::ptrdiff_t>(index), keyName + rest);
    target.keys.emplace(foldedKey, index);
    target.lastKeyLine = index;
    return true;
}

bool IniProfile::WriteInt(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

// Sections come in file order and then their lines, so the preamble comes first and added sections
// come last.
std::string IniProfile::ToBytes() const {
    std::string bytes;
    for (const Section& section : sections_) {
        for (const std::string& line : section.lines)
            bytes += line;
    }
    return bytes;
}

// Saving uses the same byte bound as loading, so any file this writes can be loaded again.
bool IniProfile::Save(const QString& path, Folder folder) const {
    const std::string bytes = ToBytes();
    if (bytes.size() > kMaxBytes)
        return false;
    return WriteFileAtomically(path, bytes, folder == Folder::Create);
}

}  // namespace vinylo::platform
