#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An INI settings file (e.ini, gq.ini) in place of the Windows profile
// functions: read one key, write one key, with the lookups those functions
// have. The whole file is held in memory and saved once, atomically.
//
// - The file is GBK text. Section and key names match whatever the case of
//   their ASCII letters; other characters must match byte for byte. The
//   first of two sections (or keys) of the same name is the one used.
// - Untouched lines (comments, blank lines, lines that are neither a section
//   nor a key) are saved exactly as they were. A key written that exists is
//   replaced in its line; a new key goes after the last key of its section; a
//   new section goes at the end of the file. Lines written end in CR LF.
// - A missing key reads as empty. Values are read as the Windows functions
//   read them (blanks around them trimmed, one pair of matching quotes
//   removed), except that a value written in double quotes with the escapes
//   \r \n \\ \" reads back unescaped: WriteString uses that form for texts the
//   plain form cannot carry (line breaks, blanks at either end, a text in
//   quotes), so every text reads back as it was written.
//
// A plain value type: it may be loaded, filled and saved on any thread.
namespace vinylo::platform {

class IniProfile {
public:
    // A bigger file is refused (it reads as empty, and a save never writes
    // one). The line bound keeps the per-line overhead of a file of tiny
    // lines within a few times the byte bound.
    static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxLines = 1024 * 1024;

    enum class Source { Empty, Loaded, Missing, TooLarge, Unreadable };
    enum class Folder { MustExist, Create };

    IniProfile();

    // A file that does not exist reads as empty (Missing). So does one that
    // is too large (TooLarge), is no regular file or cannot be read
    // (Unreadable).
    static IniProfile Load(const QString& path);
    static IniProfile FromBytes(std::string_view gbk);

    // How the content came about.
    Source source() const { return source_; }

    QString ReadString(const QString& section, const QString& key) const;
    // Whether the file has a section of that name (keys or not).
    bool HasSection(const QString& section) const;
    // The value's leading decimal number: blanks, an optional sign and the
    // digits up to the first other character ("12abc" is 12, "abc" and a
    // missing key are 0); beyond the range of int it stays at the limit.
    int ReadInt(const QString& section, const QString& key) const;

    // A text ends at its first zero character, as everywhere in the files.
    // False (nothing written) for a name the file cannot hold: a line break
    // or zero in either, a key that is empty or contains "=", or starts with
    // "[" or ";" (it would read back as a section or a comment).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInt(const QString& section, const QString& key, int value);

    std::string ToBytes() const;

    // Writes a temporary file beside path, flushes it to the disk and renames
    // it over path, so a crash leaves the old file or the new one, never a
    // mix. False when the folder is missing (and not to be created), when the
    // content would pass kMaxBytes, or on any write error; the old file is
    // then as it was.
    bool Save(const QString& path, Folder folder = Folder::MustExist) const;

private:
    struct Section {
        // As in the file, each with its line ending if it had one; the header
        // first (none for the lines before any section).
        std::vector<std::string> lines;
        std::unordered_map<std::string, std::size_t> keys;  // folded name -> line
        std::size_t lastKeyLine = 0;                        // where the section's own lines end
    };

    const Section* FindSection(const std::string& folded) const;
    static void EndLine(std::string& line);
    void AddLine(std::string_view raw);

    std::vector<Section> sections_;  // [0] holds the lines before any section
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name
    Source source_ = Source::Empty;
};

}  // namespace vinylo::platform
