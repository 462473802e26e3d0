// The search answer's decoding on any header block and body: the text for
// the JSON reader is always well-formed UTF-8 without a zero byte, and the
// charset named is one lower-case word of the characters a name may hold,
// whether the header lines end in CR LF or a bare LF.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/search/json_script.h"
#include "client/search/search_request.h"

using namespace vinylo::client;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The headers end at the first empty line; the rest is the body.
    const size_t crlf = input.find("\r\n\r\n");
    const size_t lf = input.find("\n\n");
    const size_t end = crlf < lf ? crlf + 4 : (lf == std::string_view::npos ? lf : lf + 2);
    const std::string_view headers = end == std::string_view::npos ? input : input.substr(0, end);
    const std::string_view body =
        end == std::string_view::npos ? std::string_view() : input.substr(end);

    const std::string charset = AnswerCharset(headers);
    for (const char c : charset) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == ':' || c == '+'))
            std::abort();
    }
    const std::string text = SearchAnswerText(body, headers);
    if (text.find('\0') != std::string::npos)
        std::abort();
    const QByteArray again =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    if (again.size() != static_cast<qsizetype>(text.size()) ||
        std::string_view(again.constData(), static_cast<size_t>(again.size())) != text)
        std::abort();  // not well-formed UTF-8

    JsonScript json;
    if (json.Parse(text)) {
        const int n = json.MemberCount("data");
        for (int i = 0; i < n && i < 8; ++i)
            (void)json.GetText("data[" + std::to_string(i) + "].title");
    }
    return 0;
}
