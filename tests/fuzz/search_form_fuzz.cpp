// The catalogue's search form on any body. Decoding never makes a text
// longer and the page is at least 1. A body the client builds, followed by
// anything at all, gives back the client's words (as UTF-8, as far as GBK
// carries them), source and page; so does a form of any bytes, each escaped,
// its fields in any order: the first of a repeated field counts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "catalog/search_form.h"
#include "client/search/search_request.h"
#include "platform/gbk_text.h"
#include "tests/fuzz/fuzz_check.h"

using vinylo::catalog::SearchForm;
using vinylo::fuzz::Check;
using vinylo::platform::FromGbk;
using vinylo::platform::ToGbk;

namespace {

// Every byte but letters and digits as "%XX"; a blank as "+" when asked.
std::string Escaped(std::string_view bytes, bool plusForBlank) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
            out += c;
        } else if (b == ' ' && plusForBlank) {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// The input cut at its 0xFF bytes.
std::vector<std::string_view> Parts(std::string_view input) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t cut = input.find('\xFF');
        parts.push_back(input.substr(0, cut));
        if (cut == std::string_view::npos)
            return parts;
        input.remove_prefix(cut + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const SearchForm raw = SearchForm::Parse(input);
    Check(raw.page >= 1, "a page below 1");
    Check(raw.input.size() + raw.filter.size() + raw.type.size() <= input.size(),
          "decoded fields longer than the body");
    Check(SearchForm::PercentDecode(input).size() <= input.size(), "decoding grew the text");

    const std::vector<std::string_view> parts = Parts(input);
    const std::string_view words = parts[0];
    const std::string_view rest = parts.size() > 1 ? input.substr(words.size() + 1) : "";
    const size_t page = size > 0 ? 1 + static_cast<unsigned char>(input.back()) : 1;

    // As the client posts it.
    static const char* const kSources[] = {"qq", "netease", "kugou", "kuwo"};
    const char* source = kSources[size % 4];
    const QString text = FromGbk(words);
    const std::string posted = vinylo::client::SearchRequestBody(text, QString::fromLatin1(source),
                                                                 static_cast<int>(page)) +
                               "&" + std::string(rest);
    const SearchForm client = SearchForm::Parse(posted);
    Check(client.input == FromGbk(ToGbk(text)).toUtf8().toStdString(), "the client's words");
    Check(client.filter == "name" && client.type == source && client.page == page,
          "the client's filter, source or page");

    // Any bytes, escaped, in an order the input picks, with the raw rest after.
    const std::string_view filter = parts.size() > 1 ? parts[1] : "";
    const std::string_view type = parts.size() > 2 ? parts[2] : "";
    const std::string fields[] = {
        "input=" + Escaped(words, size % 2 == 0),
        "filter=" + Escaped(filter, false),
        "type=" + Escaped(type, true),
        "page=" + std::to_string(page),
    };
    std::string body;
    for (size_t i = 0; i < 4; ++i)
        body += fields[(i + size / 2) % 4] + "&";
    body += rest;
    const SearchForm form = SearchForm::Parse(body);
    Check(form.input == words && form.filter == filter && form.type == type && form.page == page,
          "escaped fields did not come back");
    return 0;
}
