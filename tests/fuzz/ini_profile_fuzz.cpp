// The INI reader on any bytes: an untouched profile saves the very bytes it
// read; names taken from the input's lines read without harm; a text written
// under any name the file can hold reads back as written, also after the
// bytes are read again, and a refused name changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "platform/gbk_text.h"
#include "platform/ini_profile.h"

using vinylo::platform::FromGbk;
using vinylo::platform::IniProfile;
using vinylo::platform::ToGbk;

namespace {

// The text of each of the first lines, and of each line up to its "=",
// brackets and all: close to the names the file holds, and near misses.
std::vector<QString> NamesIn(std::string_view input) {
    std::vector<QString> names;
    while (!input.empty() && names.size() < 16) {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        names.push_back(FromGbk(line));
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            names.push_back(FromGbk(line.substr(0, equals)));
        if (line.size() > 2)
            names.push_back(FromGbk(line.substr(1, line.size() - 2)));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return names;
}

void WriteAndReadBack(IniProfile& profile, const QString& section, const QString& key,
                      const QString& value) {
    const std::string before = profile.ToBytes();
    if (!profile.WriteString(section, key, value)) {
        if (profile.ToBytes() != before)
            std::abort();
        return;
    }
    // What GBK can carry of the text, up to its first zero.
    const QString expected = FromGbk(ToGbk(value));
    if (profile.ReadString(section, key) != expected)
        std::abort();
    const IniProfile again = IniProfile::FromBytes(profile.ToBytes());
    if (again.ToBytes() != profile.ToBytes() || again.ReadString(section, key) != expected)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    IniProfile profile = IniProfile::FromBytes(input);
    if (profile.source() == IniProfile::Source::Loaded && profile.ToBytes() != input)
        std::abort();

    const std::vector<QString> names = NamesIn(input);
    for (const QString& section : names) {
        for (const QString& key : names) {
            profile.ReadString(section, key);
            profile.ReadInt(section, key);
        }
    }
    const QString whole = FromGbk(input);
    for (size_t i = 0; i + 1 < names.size() && i < 8; ++i)
        WriteAndReadBack(profile, names[i], names[i + 1], whole);
    WriteAndReadBack(profile, QStringLiteral("Rect"), QStringLiteral("Rows"), whole);
    WriteAndReadBack(profile, whole.left(8), whole.mid(8, 8), whole.mid(16));
    return 0;
}
