/*
 * Splits a form-encoded body into fields and fills SearchForm, decoding names and values through
 * HttpHead::PercentDecode.
 */
#include "catalog/search_form.h"

#include <charconv>
#include <limits>

#include "catalog/http_head.h"

namespace vinylo::catalog {
namespace {

// "0", "abc" and "3x" all give page 1, while a number too large for size_t gives the largest page.
size_t PageOf(std::string_view text) {
    size_t page = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<size_t>::max();  // past any library's last page
    if (error != std::errc() || end != text.data() + text.size() || page < 1)
        return 1;
    return page;
}

}  // namespace

std::string SearchForm::PercentDecode(std::string_view text) {
    return HttpHead::PercentDecode(text, true);
}

SearchForm SearchForm::Parse(std::string_view body) {
    SearchForm form;
    bool seenInput = false, seenFilter = false, seenType = false, seenPage = false;
    size_t start = 0;
    // Using "<=" visits the empty field after a trailing "&" and the single empty field of an
    // empty body; after the last field, start is past the end.
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        if (amp == std::string_view::npos)
            amp = body.size();
        const std::string_view field = body.substr(start, amp - start);
        start = amp + 1;
        // Names split at the first "=", so "input=a=b" has the value "a=b"; a field without "="
        // has an empty value.
        const size_t eq = field.find('=');
        const std::string name = PercentDecode(field.substr(0, eq));
        const std::string_view raw =
            eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1);
        // A repeat is still marked as seen but left undecoded, so the first occurrence wins.
        auto take = [&](bool& seen, std::string& to) {
            if (!seen)
                to = PercentDecode(raw);
            seen = true;
        };
        if (name == "input") {
            take(seenInput, form.input);
        } else if (name == "filter") {
            take(seenFilter, form.filter);
        } else if (name == "type") {
            take(seenType, form.type);
        } else if (name == "page" && !seenPage) {
            seenPage = true;
            form.page = PageOf(PercentDecode(raw));
        }
    }
    return form;
}

}  // namespace vinylo::catalog
