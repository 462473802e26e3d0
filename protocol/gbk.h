#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vinylo::protocol {

// Every text on the wire and in the settings files is GBK. The conversions go
// through GB18030, which is byte-identical to GBK for every GBK character and
// also carries the rest of Unicode, so nothing typed by a user is lost.
//
// Bytes that do not decode are replaced (U+FFFD when reading GBK, "?" when
// reading UTF-8) and the conversion goes on: a bad byte never loses the rest.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// Whether a (lower-case) charset name is GBK or one of its relatives, all read
// as GB18030: "gbk", "gb2312", "gb18030", "cp936" and their aliases.
bool IsGbkCharset(std::string_view name);

// `bytes` in `charset` (any name iconv knows) as UTF-8, a byte that does not
// decode replaced by U+FFFD; unset when iconv knows no such charset.
std::optional<std::string> CharsetToUtf8(std::string_view bytes, const std::string& charset);

// The length in bytes of the character that starts at text[at], as the
// conversions write and read it (GB18030): a lead byte (0x81..0xFE) followed
// by a digit starts a four-byte character (lead, digit, lead, digit), by any
// other byte a two-byte one; every other byte stands alone. A character cut
// short by the end of the text is as long as what is left of it. This is the
// one rule for every cut of a text; Split keeps its own walk (see split.h).
std::size_t GbkCharLength(std::string_view text, std::size_t at);

// `text` cut to at most `maxBytes` bytes, never inside a character.
std::string_view CutGbk(std::string_view text, std::size_t maxBytes);

// A received text ends at its first zero byte.
std::string_view TextUpToZero(std::string_view bytes);

}  // namespace vinylo::protocol
