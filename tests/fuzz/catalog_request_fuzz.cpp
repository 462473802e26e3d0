// The catalogue's request parsers on any bytes: the search form, a Range
// header, a Host header, and the matching of any query against any title.
// Nothing reads past its input; a range always lies inside the file; a host
// accepted for URLs holds only host characters; a match lies inside the key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/byte_range.h"
#include "catalog/catalog_urls.h"
#include "catalog/search_form.h"
#include "catalog/search_key.h"

using namespace vinylo::catalog;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const SearchForm form = SearchForm::Parse(input);
    if (form.page < 1 || form.input.size() > input.size())
        std::abort();

    for (const int64_t fileSize : {int64_t{0}, int64_t{1}, int64_t{1000}}) {
        const ByteRange range = ByteRange::Parse(input, fileSize);
        if (range.kind == ByteRange::Kind::Part &&
            (range.first < 0 || range.first > range.last || range.last >= fileSize))
            std::abort();
    }

    if (CatalogUrls::PlainHost(input)) {
        for (const char c : input) {
            if (c == '/' || c == '?' || c == '#' || c == '@' || c == '"' || c == '\\' ||
                static_cast<unsigned char>(c) <= ' ')
                std::abort();
        }
    }

    // The first half is a title, the rest the query.
    const SearchKey key(input.substr(0, size / 2));
    for (const SearchKey::Word& word : SearchKey::Words(input.substr(size / 2), 8)) {
        const int at = key.Find(word);
        if (at < -1 || (at >= 0 && static_cast<size_t>(at) >= key.size()))
            std::abort();
    }
    return 0;
}
