/*
 * Checks the search client's URL helpers against fixed inputs and expected outputs. UrlHost,
 * UrlPort and UrlPath split a URL into a lower-cased host (with or without its port), a port and a
 * path. UrlEncode percent-encodes text, optionally converting it from GBK to UTF-8 first.
 * TextBetween cuts out the text between two markers. The splitting cases run as a parameterised
 * suite, one UrlCase per instance.
 */
#include "client/search/url_helpers.h"

#include <gtest/gtest.h>

#include "protocol/gbk.h"

namespace vinylo::client {
namespace {

// One URL and the answers expected for it; `port` is 0 when the text after the colon is not a
// number, as with "h:abc".
struct UrlCase {
    const char* url;
    const char* host;
    const char* hostWithPort;
    int port;
    const char* path;
};

class UrlSplitTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlSplitTest, SplitsHostPortAndPath) {
    const UrlCase& c = GetParam();
    // The flag keeps the port in the host; with no port written, both forms match, as "srv.lan"
    // does.
    EXPECT_EQ(UrlHost(c.url, false), c.host);
    EXPECT_EQ(UrlHost(c.url, true), c.hostWithPort);
    EXPECT_EQ(UrlPort(c.url), c.port);
    EXPECT_EQ(UrlPath(c.url), c.path);
}

// The cases cover an upper-case scheme and host, the defaults 80 for http and 443 for https, an
// empty path read as "/", and bracketed IPv6, whose inner colons are not taken for a port.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlSplitTest,
    ::testing::Values(UrlCase{"https://Music.LAN:8443/A/b?c=1", "music.lan", "music.lan:8443", 8443,
                              "/A/b?c=1"},
                      UrlCase{"http://srv.lan", "srv.lan", "srv.lan", 80, "/"},
                      UrlCase{"HTTPS://Srv.Lan/X", "srv.lan", "srv.lan", 443, "/X"},
                      UrlCase{"https://srv.lan", "srv.lan", "srv.lan", 443, "/"},
                      // No scheme: http is assumed.
                      UrlCase{"srv.lan:81/a/b", "srv.lan", "srv.lan:81", 81, "/a/b"},
                      // A host that also occurs inside the scheme still finds its own path.
                      UrlCase{"http://t/x/y", "t", "t", 80, "/x/y"},
                      UrlCase{"http://tp:8000/q", "tp", "tp:8000", 8000, "/q"},
                      UrlCase{"http://[::1]:8080/v6", "[::1]", "[::1]:8080", 8080, "/v6"},
                      UrlCase{"http://[::1]/v6", "[::1]", "[::1]", 80, "/v6"},
                      UrlCase{"http://h:abc/", "h", "h:abc", 0, "/"},
                      UrlCase{"http://127.0.0.1:800/music/so/", "127.0.0.1", "127.0.0.1:800", 800,
                              "/music/so/"}));

// From the cases: with keepSafe false even letters are encoded ("ab" becomes "%61%62"). With it
// true, letters, digits, '-' and '.' stay, while '/', '_', '~', '*' and '+' are encoded. toUtf8
// converts GBK input to UTF-8 before encoding, and hex digits come out upper case.
struct EncodeCase {
    std::string text;
    bool keepSafe;
    bool toUtf8;
    const char* encoded;
};

TEST(UrlEncodeTest, EncodesEveryUnsafeByte) {
    const std::string zhong = protocol::Utf8ToGbk("中");  // D6 D0 in GBK, E4 B8 AD in UTF-8
    const EncodeCase cases[] = {
        {"a b", true, true, "a%20b"},
        {"ab", false, false, "%61%62"},
        {"", true, true, ""},
        {"Az-.09/_~*+", true, false, "Az-.09%2F%5F%7E%2A%2B"},
        {zhong, true, true, "%E4%B8%AD"},
        {zhong, true, false, "%D6%D0"},
        {std::string("\x01\xff", 2), true, false, "%01%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.text, c.keepSafe, c.toUtf8), c.encoded) << c.text;
    }
}

// "点歌" in GBK is followed by "\0tail"; only the two characters come out, as six UTF-8 bytes, and
// "tail" is lost.
TEST(UrlEncodeTest, TheUtf8FormEndsAtTheFirstZeroByte) {
    const std::string text = protocol::Utf8ToGbk("点歌") + std::string("\0tail", 5);
    EXPECT_EQ(UrlEncode(text, true, true), "%E7%82%B9%E6%AD%8C");
}

// The end marker is only searched for after the start, so "x>a<b" yields empty because its one '>'
// comes before the '<'.
TEST(TextBetweenTest, TakesTheTextBetweenTheFirstStartAndTheNextEnd) {
    EXPECT_EQ(TextBetween("a<b>c<d>", "<", ">"), "b");
    EXPECT_EQ(TextBetween("x>a<b", "<", ">"), "");  // no end after the start
    EXPECT_EQ(TextBetween("abc", "<", ">"), "");
    EXPECT_EQ(TextBetween("abc", "a", "z"), "");
    EXPECT_EQ(TextBetween("<>", "<", ">"), "");
}

// Each kQuoteWord in a marker matches a '"' in the text, so the start built here matches `"url":"`
// and the end matches the closing quote.
TEST(TextBetweenTest, QuoteWordStandsForADoubleQuote) {
    EXPECT_EQ(kQuoteWord, protocol::Utf8ToGbk("#引号"));
    const std::string q(kQuoteWord);
    const std::string start = q + "url" + q + ":" + q;
    EXPECT_EQ(TextBetween(R"({"url":"http://x/a.mp3","pic":""})", start, kQuoteWord),
              "http://x/a.mp3");
}

}  // namespace
}  // namespace vinylo::client
