/*
 * Unit tests for the catalog's own HTTP pieces, each tested on its own. HttpHead finds and parses
 * a request head and splits its target. HttpDate reads and writes HTTP dates. HttpValidators
 * decides conditional and range requests from an ETag and a modification time, and WorkPool
 * schedules jobs by address. The head tests feed raw byte strings and check the Verdict and the
 * parsed fields, while the validator tests build httplib requests carrying only the headers under
 * test. No server runs, and the WorkPool test drives its single worker with a mutex and a
 * condition variable.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "catalog/http_date.h"
#include "catalog/http_head.h"
#include "catalog/http_validators.h"
#include "catalog/work_pool.h"

namespace vinylo::catalog {
namespace {

using Verdict = HttpHead::Verdict;
using namespace std::string_literals;

TEST(HttpHeadTest, FindsTheEndOfAHeadAsItArrives) {
    const std::string head = "GET / HTTP/1.1\r\nHost: h\r\n\r\nGET /next";
    // On a complete buffer, FindEnd returns the offset just past the blank line, which is where
    // the bytes of a pipelined next request begin.
    EXPECT_EQ(HttpHead::FindEnd(head), head.find("GET /next"));
    // Byte by byte, resuming where the last look ended.
    size_t end = std::string::npos;
    // Each call sees one more byte and is told that the first n-1 bytes were already searched. The
    // loop stops at the first hit, which must equal the whole-buffer answer.
    for (size_t n = 1; n <= head.size() && end == std::string::npos; ++n)
        end = HttpHead::FindEnd(std::string_view(head).substr(0, n), n - 1);
    EXPECT_EQ(end, head.find("GET /next"));
    // Bare LF line endings are accepted: 15 bytes of request line, 8 of Host and 1 for the blank
    // line give 24.
    EXPECT_EQ(HttpHead::FindEnd("GET / HTTP/1.1\nHost: h\n\n"), 24u);
    // Headers without the closing blank line do not count as an end yet.
    EXPECT_EQ(HttpHead::FindEnd("GET / HTTP/1.1\r\nHost: h\r\n"), std::string::npos);
    // Empty lines before a request are skipped, not taken for its end.
    EXPECT_EQ(HttpHead::FindEnd("\r\n\r\nGET / HTTP/1.1\r\nHost: h\r\n\r\n"), 31u);
    // A buffer holding only empty lines has no request started, so it has no end.
    EXPECT_EQ(HttpHead::FindEnd("\r\n\r\n"), std::string::npos);
}

TEST(HttpHeadTest, ReadsWhatClientsSend) {
    // The parser must accept a leading CRLF, an empty header value, blanks and tabs around a
    // value, and an Expect value in mixed case.
    const HttpHead head = HttpHead::Parse(
        "\r\nPOST /music/so/?a=1 HTTP/1.1\r\nHost: 192.168.1.5:8080\r\nContent-Length: 12\r\n"
        "Connection: keep-alive\r\nX-Empty:\r\nX-Blanks: \t a b \t\r\nExpect: "
        "100-Continue\r\n\r\n");
    ASSERT_EQ(head.verdict, Verdict::Complete);
    EXPECT_EQ(head.method, "POST");
    EXPECT_EQ(head.target, "/music/so/?a=1");
    EXPECT_EQ(head.minorVersion, 1);
    EXPECT_EQ(head.contentLength, 12u);
    EXPECT_TRUE(head.keepAlive);
    EXPECT_TRUE(head.expectContinue);
    EXPECT_FALSE(head.chunked);
    // Header lookup ignores the case of the name and returns the trimmed value. An absent header
    // gives nullopt, which differs from an empty value.
    EXPECT_EQ(head.Header("host"), "192.168.1.5:8080");
    EXPECT_EQ(head.Header("X-EMPTY"), "");
    EXPECT_EQ(head.Header("x-blanks"), "a b");
    EXPECT_EQ(head.Header("Missing"), std::nullopt);

    // Whether the connection stays open after the answer.
    struct Case {
        const char* head;
        bool keepAlive;
    };
    // HTTP/1.1 keeps the connection open unless close is listed, and HTTP/1.0 closes it unless
    // keep-alive is listed. When both tokens appear, close wins, in any order or case.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nHost: h\r\nConnection: keep-alive, Close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
        {"GET / HTTP/1.0\r\nConnection: close, keep-alive\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        const HttpHead parsed = HttpHead::Parse(c.head);
        ASSERT_EQ(parsed.verdict, Verdict::Complete) << c.head;
        EXPECT_EQ(parsed.keepAlive, c.keepAlive) << c.head;
    }
    // A list that repeats the same length is taken as that length, while two separate
    // Content-Length headers with different values are refused below.
    EXPECT_TRUE(HttpHead::Parse("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5, 5\r\n\r\n")
                    .contentLength == 5u);
    EXPECT_TRUE(HttpHead::Parse("POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n")
                    .chunked);
}

TEST(HttpHeadTest, RefusesWhatWellBehavedClientsNeverSend) {
    // Bad marks broken syntax or framing, Version marks an unsupported HTTP version, and
    // TargetTooLong and TooLarge mark heads over the size limits.
    struct Case {
        std::string head;
        Verdict verdict;
    };
    // 9000 bytes of target must go over the target limit while the rest of the head stays small.
    const std::string longTarget =
        "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n";
    // Host plus 101 more headers must go over the header limit, and a single 40 KiB value must
    // too.
    std::string manyHeaders = "GET / HTTP/1.1\r\nHost: h\r\n";
    for (int i = 0; i < 101; ++i)
        manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
    // clang-format off
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", Verdict::Bad},                            // no Host
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", Verdict::Bad},      // two
        {"GET  / HTTP/1.1\r\nHost: h\r\n\r\n", Verdict::Bad},                // two blanks
        {"GET / HTTP/1.1 \r\nHost: h\r\n\r\n", Verdict::Bad},
        {"GET /a b HTTP/1.1\r\nHost: h\r\n\r\n", Verdict::Bad},
        {"GET /\xe6\x99\xb4 HTTP/1.1\r\nHost: h\r\n\r\n", Verdict::Bad},      // raw UTF-8 in the target
        {"G(T / HTTP/1.1\r\nHost: h\r\n\r\n", Verdict::Bad},
        {"GET / HTTP/1.1\r\nHost : h\r\n\r\n", Verdict::Bad},                // blank before the colon
        {"GET / HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", Verdict::Bad},
        {"GET / HTTP/1.1\r\nHost: h\rX: y\r\n\r\n", Verdict::Bad},           // a bare CR
        {"GET / HTTP/1.1\r\nHost: h\r\nX: a\0b\r\n\r\n"s, Verdict::Bad},    // a control byte
        {"GET / HTTP/1.1\r\nHost: h\r\nNoColon\r\n\r\n", Verdict::Bad},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", Verdict::Bad},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", Verdict::Bad},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: +5\r\n\r\n", Verdict::Bad},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n\r\n", Verdict::Bad},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999999\r\n\r\n", Verdict::Bad},
        {"GET / HTTP/1.x\r\nHost: h\r\n\r\n", Verdict::Bad},
        {"GET /\r\n\r\n", Verdict::Bad},
        {"\r\n\r\n", Verdict::Bad},
        {"GET / HTTP/2.0\r\nHost: h\r\n\r\n", Verdict::Version},
        {"GET / HTTP/0.9\r\nHost: h\r\n\r\n", Verdict::Version},
        {longTarget, Verdict::TargetTooLong},
        {manyHeaders + "\r\n", Verdict::TooLarge},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(40 << 10, 'a') + "\r\n\r\n", Verdict::TooLarge},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(HttpHead::Parse(c.head).verdict, c.verdict) << c.head.substr(0, 60);
}

TEST(HttpHeadTest, SplitsTheTargetIntoItsDecodedPathAndItsQuery) {
    using Split = std::pair<std::string, std::string>;
    // The path is percent-decoded, so %2e%2e%2F turns into ../ inside one segment, but + stays a
    // plus. The query comes back still encoded.
    EXPECT_EQ(HttpHead::SplitTarget("/songs/a%2e%2e%2Fb+c?x=1&y=%20"),
              Split("/songs/a../b+c", "x=1&y=%20"));
    // Broken escapes are kept as written rather than refused.
    EXPECT_EQ(HttpHead::SplitTarget("/a%zz%4"), Split("/a%zz%4", ""));
    // Absolute-form targets lose their scheme and authority. The scheme match ignores case, and a
    // missing path becomes /.
    EXPECT_EQ(HttpHead::SplitTarget("http://host:8080/covers/x?q"), Split("/covers/x", "q"));
    EXPECT_EQ(HttpHead::SplitTarget("HTTP://host"), Split("/", ""));
    EXPECT_EQ(HttpHead::SplitTarget("http://host?q=1"), Split("/", "q=1"));
    // The asterisk form passes through unchanged.
    EXPECT_EQ(HttpHead::SplitTarget("*"), Split("*", ""));
    // With the second argument true, + decodes to a space, while %2B still gives a plus.
    EXPECT_EQ(HttpHead::PercentDecode("a+b%2B", true), "a b+");
}

TEST(HttpDateTest, ReadsTheThreeFormsAndWritesThePreferredOne) {
    // Seconds since the epoch that Format turns into the date below.
    constexpr int64_t kNov1994 = 784111777;
    EXPECT_EQ(HttpDate::Format(kNov1994), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(HttpDate::Format(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    // All three accepted forms give the same time: IMF-fixdate, the RFC 850 form with a two-digit
    // year, and the asctime form with a space-padded day.
    EXPECT_EQ(HttpDate::Parse("Sun, 06 Nov 1994 08:49:37 GMT"), kNov1994);
    EXPECT_EQ(HttpDate::Parse("Sunday, 06-Nov-94 08:49:37 GMT"), kNov1994);
    EXPECT_EQ(HttpDate::Parse("Sun Nov  6 08:49:37 1994"), kNov1994);
    // A leap day is accepted.
    EXPECT_EQ(HttpDate::Parse("Tue, 29 Feb 2028 23:59:59 GMT"), 1835481599);
    // These are refused: a zone other than GMT, a one-digit day in the fixdate form, an unknown
    // month, hour 25, trailing text and an ETag-like value.
    for (const char* bad :
         {"", "yesterday", "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 6 Nov 1994 08:49:37 GMT",
          "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
          "Sun, 06 Nov 1994 08:49:37 GMT x", "\"abc\""})
        EXPECT_EQ(HttpDate::Parse(bad), std::nullopt) << bad;
    const std::string now = HttpDate::Now();
    // Now formats the current time, so parsing it and formatting it again must give the same
    // string.
    EXPECT_EQ(HttpDate::Format(*HttpDate::Parse(now)), now);
}

// Builds a request that carries only the given headers, so each validator case sees exactly those.
httplib::Request WithHeaders(std::vector<std::pair<std::string, std::string>> headers) {
    httplib::Request request;
    for (auto& [name, value] : headers)
        request.headers.emplace(name, value);
    return request;
}

TEST(HttpValidatorsTest, NotModifiedAndRangesFollowTheVersionTheClientHolds) {
    // The tag and modification time the server holds. The time is the same one used in the date
    // test.
    const HttpValidators v{"\"3e8-18c2f\"", 784111777};
    // notModified says whether a 304 is due, and rangeApplies says whether a Range header may be
    // honoured.
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        bool notModified;
        bool rangeApplies;
    };
    // date equals the held time, while later and earlier are one second off it.
    const std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
    const std::string later = "Sun, 06 Nov 1994 08:49:38 GMT";
    const std::string earlier = "Sun, 06 Nov 1994 08:49:36 GMT";
    // clang-format off
    const Case cases[] = {
        {{}, false, true},
        {{{"If-None-Match", "\"3e8-18c2f\""}}, true, true},
        {{{"If-None-Match", "W/\"3e8-18c2f\""}}, true, true},
        {{{"If-None-Match", "\"a,b\", \"3e8-18c2f\""}}, true, true},
        {{{"If-None-Match", "*"}}, true, true},
        {{{"If-None-Match", "\"other\""}}, false, true},
        {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", later}}, false, true},
        {{{"If-Modified-Since", date}}, true, true},
        {{{"If-Modified-Since", later}}, true, true},
        {{{"If-Modified-Since", earlier}}, false, true},
        {{{"If-Modified-Since", "garbage"}}, false, true},
        {{{"If-Range", "\"3e8-18c2f\""}}, false, true},
        {{{"If-Range", "W/\"3e8-18c2f\""}}, false, false},
        {{{"If-Range", "\"3e8-18c30\""}}, false, false},
        {{{"If-Range", date}}, false, true},
        {{{"If-Range", later}}, false, false},
        {{{"If-Range", "garbage"}}, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const httplib::Request request = WithHeaders(c.headers);
        // Failures are labelled with the first header value, or with none for the empty case.
        const std::string what = c.headers.empty() ? "none" : c.headers[0].second;
        // If-None-Match compares weakly: a W/ prefix still matches, a comma inside quotes does not
        // split the list, and * matches anything. While If-None-Match is present,
        // If-Modified-Since is ignored. If-Modified-Since gives 304 at or after the held time, but
        // not before it or when the date cannot be parsed. If-Range needs a strong match, meaning
        // the exact tag without W/ or exactly the held date; anything else makes the range be
        // ignored.
        EXPECT_EQ(v.NotModified(request), c.notModified) << what;
        EXPECT_EQ(v.RangeApplies(request), c.rangeApplies) << what;
    }
    // The tag is the two numbers in lowercase hex, joined by a dash and quoted: 1000 is 3e8 and
    // 101423 is 18c2f. The If-Range case with 18c30 is one more in the second number.
    EXPECT_EQ(HttpValidators::FileTag(1000, 101423), "\"3e8-18c2f\"");
}

TEST(WorkPoolTest, AddressesTakeTurns) {
    // With one worker, the order in which jobs run is exactly the pool's scheduling order.
    WorkPool pool(1);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool open = false;
    std::vector<std::string> order;
    // The one worker is held while the jobs queue up.
    pool.Submit("x", [&] {
        // Blocks the only worker until the test opens the gate, after signalling that it has
        // started.
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    });
    {
        // Waits until the blocking job is running, so none of the jobs below can start early.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    const auto job = [&](std::string name) {
        // name is captured by value because the job runs after the call to job has returned.
        return [&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
            changed.notify_all();
        };
    };
    for (int i = 1; i <= 3; ++i)
        pool.Submit("a", job("a" + std::to_string(i)));
    pool.Submit("b", job("b1"));
    pool.Submit("c", job("c1"));
    pool.Submit("b", job("b2"));
    // All six jobs are queued and none has run yet; the running job is not counted as waiting.
    EXPECT_EQ(pool.waiting(), 6u);
    {
        std::unique_lock lock(mutex);
        open = true;
        changed.notify_all();
        // Opening the gate lets the blocking job finish; the test then waits until all six jobs
        // have run.
        changed.wait(lock, [&] { return order.size() == 6; });
    }
    // Jobs from one address keep their order, and addresses take turns in order of first arrival:
    // a, b, c, then a, b, then the last a.
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3"}));
}

}  // namespace
}  // namespace vinylo::catalog
