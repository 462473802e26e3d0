/*
 * Formats and parses HTTP dates as seconds since the Unix epoch in UTC. Parse walks the text with
 * a small cursor-based Reader to match one of three layouts, then turns the fields into seconds
 * with DaysFromCivil. Now caches the formatted current second behind a mutex.
 */
#include "catalog/http_date.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vinylo::catalog {
namespace {

constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the previous year. For 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080,
    // and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool AtEnd() const { return at_ == text_.size(); }
    bool Literal(std::string_view s) {
        if (text_.substr(at_, s.size()) != s)
            return false;
        at_ += s.size();
        return true;
    }
    bool Blanks() {
        const size_t from = at_;
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
        return at_ > from;
    }
    // Exactly `min`..`max` digits.
    bool Number(int min, int max, int& value) {
        value = 0;
        int n = 0;
        // Reads at most `max` digits; a digit after them is left for the next step, which then
        // fails to match.
        while (at_ < text_.size() && n < max &&
               std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            value = value * 10 + (text_[at_++] - '0');
            ++n;
        }
        return n >= min;
    }
    bool Word(std::string_view& word) {
        const size_t from = at_;
        while (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_])))
            ++at_;
        word = text_.substr(from, at_ - from);
        return !word.empty();
    }
    bool Month(int& month) {
        std::string_view word;
        if (!Word(word))
            return false;
        // Month names must match exactly, so the result is always 1 to 12.
        for (size_t i = 0; i < kMonths.size(); ++i)
            if (word == kMonths[i]) {
                month = static_cast<int>(i) + 1;
                return true;
            }
        return false;
    }
    bool Time(int& h, int& m, int& s) {
        return Number(2, 2, h) && Literal(":") && Number(2, 2, m) && Literal(":") &&
               Number(2, 2, s);
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

std::string HttpDate::Format(int64_t seconds) {
    const auto t = static_cast<time_t>(seconds);
    tm parts{};
    // gmtime_r fills UTC fields; tm_wday and tm_mon index the name tables directly.
    gmtime_r(&t, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  kDays[static_cast<size_t>(parts.tm_wday)], parts.tm_mday,
                  kMonths[static_cast<size_t>(parts.tm_mon)], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

std::optional<int64_t> HttpDate::Parse(std::string_view text) {
    int day = 0, month = 0, year = 0, h = 0, m = 0, s = 0;
    std::string_view weekday;
    Reader r(text);
    if (!r.Word(weekday))
        return std::nullopt;
    bool ok = false;
    // The first word's length and what follows it pick the layout: three letters and ", " is the
    // preferred form, a longer word and ", " is RFC 850, three letters and blanks is asctime.
    if (weekday.size() == 3 && r.Literal(", ")) {
        // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
        ok = r.Number(2, 2, day) && r.Literal(" ") && r.Month(month) && r.Literal(" ") &&
             r.Number(4, 4, year) && r.Literal(" ") && r.Time(h, m, s) && r.Literal(" GMT");
    } else if (weekday.size() > 3 && r.Literal(", ")) {
        // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; two-digit years as recipients read them.
        ok = r.Number(2, 2, day) && r.Literal("-") && r.Month(month) && r.Literal("-") &&
             r.Number(2, 2, year) && r.Literal(" ") && r.Time(h, m, s) && r.Literal(" GMT");
        // Two-digit years below 70 are 20xx and the rest 19xx: 94 gives 1994, 05 gives 2005.
        year += year < 70 ? 2000 : 1900;
    } else if (weekday.size() == 3 && r.Blanks()) {
        // asctime: "Sun Nov  6 08:49:37 1994"
        ok = r.Month(month) && r.Blanks() && r.Number(1, 2, day) && r.Literal(" ") &&
             r.Time(h, m, s) && r.Literal(" ") && r.Number(4, 4, year);
    }
    // The whole text must be used; s may be 60 to allow a leap second.
    if (!ok || !r.AtEnd() || day < 1 || day > 31 || h > 23 || m > 59 || s > 60)
        return std::nullopt;
    return DaysFromCivil(year, month, day) * 86400 + h * 3600 + m * 60 + s;
}

std::string HttpDate::Now() {
    static std::mutex mutex;
    static int64_t cachedSecond = -1;
    static std::string cached;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::lock_guard lock(mutex);
    // Format runs at most once per second; callers in the same second get a copy of the cached
    // text.
    if (now != cachedSecond) {
        cachedSecond = now;
        cached = Format(now);
    }
    return cached;
}

}  // namespace vinylo::catalog
