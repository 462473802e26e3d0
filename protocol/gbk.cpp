/*
 * Converts text between UTF-8 and GB18030 with iconv, replacing each byte that does not decode and
 * continuing with the next. It also walks GB18030 bytes to cut text on character boundaries.
 * Utf8ToGbk and GbkToUtf8 keep one converter per thread and direction, opened on first use;
 * CharsetToUtf8 opens and closes one per call. Every conversion goes through ConvertAll.
 */
#include "protocol/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace vinylo::protocol {
namespace {

// `in` through `handle`, from its initial state. A byte that does not
// decode (EILSEQ, or EINVAL for a character cut at the end) becomes
// `replacement` and the conversion goes on with the next byte.
std::string ConvertAll(iconv_t handle, std::string_view in, std::string_view replacement) {
    std::string out;
    // A size guess so most texts need no reallocation; the string still grows if the guess is
    // short.
    out.reserve(in.size() * 3 / 2 + 4);
    // Clears shift state a previous call may have left on a reused thread-local handle.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[4096];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // iconv moves src and dst past what it converted, so dst - buffer is the output to keep
        // even when it stops on an error.
        const size_t rc = iconv(handle, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        // Success, or E2BIG, which only means the 4096-byte buffer filled, loops on to convert
        // more. Any other error is a bad or cut byte.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        out.append(replacement);
        // Exactly one byte is skipped: a lone 0x81 at the end of a GBK text becomes one U+FFFD and
        // nothing else is lost.
        ++src;
        --srcLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// One converter per direction and thread: iconv_open is far slower than a
// conversion of a chat line.
class Converter {
public:
    Converter(const char* to, const char* from, std::string_view replacement)
        : handle_(iconv_open(to, from)), replacement_(replacement) {
        // iconv_open reports failure as (iconv_t)-1, not as null.
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("iconv cannot convert between GB18030 and UTF-8");
        }
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Convert(std::string_view in) { return ConvertAll(handle_, in, replacement_); }

private:
    iconv_t handle_;
    // A view, so the text must outlive the converter; both callers pass string literals.
    std::string_view replacement_;
};

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
    // Per thread because an iconv handle keeps state between calls. The first call on a thread
    // throws if iconv cannot convert to GB18030.
    thread_local Converter converter("GB18030", "UTF-8", "?");
    return converter.Convert(utf8);
}

std::string GbkToUtf8(std::string_view gbk) {
    thread_local Converter converter("UTF-8", "GB18030", kUtf8Replacement);
    return converter.Convert(gbk);
}

bool IsGbkCharset(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "gbk", "gb2312", "gb18030", "x-gbk", "cp936", "ms936", "windows-936", "euc-cn", "csgb2312"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

std::optional<std::string> CharsetToUtf8(std::string_view bytes, const std::string& charset) {
    const iconv_t handle = iconv_open("UTF-8", charset.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out = ConvertAll(handle, bytes, kUtf8Replacement);
    iconv_close(handle);
    return out;
}

std::size_t GbkCharLength(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    // ASCII, 0x80 and 0xFF each stand alone.
    if (lead < 0x81 || lead > 0xFE)
        return 1;
    const std::size_t left = text.size() - at;
    // A lead byte at the very end counts as 1.
    if (left < 2)
        return left;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // A second byte of 0x30..0x39 marks the four-byte form: bytes 81 30 81 30 count 4, while 81 40
    // counts 2.
    const std::size_t length = (second >= 0x30 && second <= 0x39) ? 4 : 2;
    // Clamped to what is left, so a truncated character reports the leftover length and a walk
    // never steps past the end.
    return length < left ? length : left;
}

std::string_view CutGbk(std::string_view text, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + GbkCharLength(text, end);
        // Stops before a character that would cross the bound: with maxBytes 3 and two 2-byte
        // characters, the cut keeps 2 bytes.
        if (next > maxBytes)
            break;
        end = next;
    }
    return text.substr(0, end);
}

std::string_view TextUpToZero(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace vinylo::protocol
