/*
 * Checks the helpers that build a song-search request and read its answer. SearchRequestBody
 * builds the form-encoded body, and SearchHeaderBlock builds the header lines from the search URL
 * and the body length. AnswerCharset finds the charset named in the response headers, and
 * SearchAnswerText uses it to turn the body into UTF-8.
 */
#include "client/search/search_request.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/gbk.h"

namespace vinylo::client {
namespace {

// Each case's body has the fields input, filter=name, type and page, in that order. Letters,
// digits, '.' and '-' are kept. Other bytes, including '_', '/', '~', '*', '+', '&', '=' and the
// space, become %XX of their UTF-8 bytes. Empty words still give "input=".
TEST(SearchRequestTest, BodyEncodesTheWordsAsUtf8AndKeepsOnlyTheSafeCharacters) {
    const struct {
        const char* words;  // UTF-8
        const char* source;
        int page;
        std::string body;
    } cases[] = {
        {"春天 的花", "qq", 1,
         "input=%E6%98%A5%E5%A4%A9%20%E7%9A%84%E8%8A%B1&filter=name&type=qq&page=1"},
        {"a_b/c.d-e", "kugou", 2, "input=a%5Fb%2Fc.d-e&filter=name&type=kugou&page=2"},
        {"~*", "netease", 10, "input=%7E%2A&filter=name&type=netease&page=10"},
        {"", "qq", 3, "input=&filter=name&type=qq&page=3"},
        {"AZaz09+&=", "kuwo", 1, "input=AZaz09%2B%26%3D&filter=name&type=kuwo&page=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(
            SearchRequestBody(QString::fromUtf8(c.words), QString::fromLatin1(c.source), c.page),
            c.body);
    }
}

// The header lines are joined by CRLF, with none after the last. Host keeps the URL's port,
// Content-Length is the second argument, and Origin is the scheme and host of the URL.
TEST(SearchRequestTest, HeaderBlockIsTheElevenLinesWithTheBodyLengthAndTheHostsPort) {
    const std::string expected =
        "Host: 127.0.0.1:8080\r\n"
        "Connection: keep-alive\r\n"
        "Content-Length: 123\r\n"
        "Accept: application/json, text/javascript, */*; q=0.01\r\n"
        "Origin: http://127.0.0.1:8080\r\n"
        "X-Requested-With: XMLHttpRequest\r\n"
        "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/38.0.2125.122 Safari/537.36 SE 2.X MetaSr 1.0\r\n"
        "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
        "Referer: http://127.0.0.1:8080/music/so/\r\n"
        "Accept-Encoding: gzip,deflate\r\n"
        "Accept-Language: zh-CN,zh;q=0.8";
    EXPECT_EQ(SearchHeaderBlock("http://127.0.0.1:8080/music/so/", 123), expected);

    // Without a port in the address the host stands alone.
    const std::string plain = SearchHeaderBlock("http://Music.Lan/music/so/", 7);
    EXPECT_EQ(plain.substr(0, plain.find("\r\n")), "Host: music.lan");
    EXPECT_NE(plain.find("\r\nOrigin: http://music.lan\r\n"), std::string::npos);
    EXPECT_NE(plain.find("\r\nReferer: http://music.lan/music/so/\r\n"), std::string::npos);
}

TEST(SearchRequestTest, AnswerIsDecodedFromTheCharsetItNames) {
    const std::string utf8 = R"({"data":[{"title":"晴天","author":"周杰伦"}]})";
    const std::string gbk = protocol::Utf8ToGbk(utf8);
    std::string utf16le;
    // Builds UTF-16LE bytes by hand, the low byte of each code unit first.
    for (const char16_t unit : QString::fromUtf8(utf8.c_str()).toStdU16String()) {
        utf16le += static_cast<char>(unit & 0xFF);
        utf16le += static_cast<char>(unit >> 8);
    }
    // Builds a status line, one filler header, the given Content-Type line and the blank line that
    // ends the headers.
    const auto headers = [](const std::string& contentType) {
        return "HTTP/1.1 200 OK\r\nServer: t\r\n" + contentType + "\r\n\r\n";
    };
    const struct {
        const char* name;
        std::string body;
        std::string headers;
    } cases[] = {
        {"utf-8 named", utf8, headers("Content-Type: application/json; charset=utf-8")},
        {"none named", utf8, headers("Content-Type: application/json")},
        {"no content type", utf8, "HTTP/1.1 200 OK\r\n\r\n"},
        {"gbk named", gbk, headers("content-type: text/html;charset=GBK")},
        {"gb2312 quoted", gbk, headers("Content-Type: text/plain; charset=\"gb2312\"")},
        {"gbk bytes, none named", gbk, headers("Content-Type: application/json")},
        {"utf-16le", utf16le, headers("Content-Type: application/json; charset=UTF-16LE")},
        {"unknown charset", utf8, headers("Content-Type: application/json; charset=no-such")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchAnswerText(c.body, c.headers), utf8);
    }

    // The parameter name is matched in any case, the value is lowered, and it ends at the ';'
    // before the next parameter. Without a charset parameter the result is empty.
    EXPECT_EQ(AnswerCharset(headers("Content-Type: text/html; Charset=UTF-8; x=y")), "utf-8");
    EXPECT_EQ(AnswerCharset(headers("Content-Type: text/html")), "");
}

TEST(SearchRequestTest, HeaderLinesMayEndInABareLineFeedAndTheCharsetEndsWhereANameCannotGoOn) {
    const struct {
        const char* name;
        std::string headers;
        const char* charset;
    } cases[] = {
        {"bare line feeds", "HTTP/1.1 200 OK\nServer: t\nContent-Type: text/html; charset=GBK\n\n",
         "gbk"},
        {"mixed endings", "HTTP/1.1 200 OK\r\nServer: t\nContent-Type: a/b;charset=utf-8\r\n\r\n",
         "utf-8"},
        {"found in the wild by fuzzing",
         std::string("HTTP/1.1 200 OK\r\nContent-Type: x; charset=da{\n\n\r\"\rta\":[]}\0tail", 62),
         "da"},
        {"a lone carriage return inside the value", "Content-Type: x; charset=big5\rX: y\r\n",
         "big5"},
        {"quoted, then another parameter", "Content-Type: x; charset=\"gb2312\";q=1\r\n", "gb2312"},
        {"nothing that can be a name", "Content-Type: x; charset=\"\"\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswerCharset(c.headers), c.charset);
    }
    // The body is decoded by the charset of a header block with bare line feeds.
    EXPECT_EQ(SearchAnswerText("{\"a\":\"\xC4\xE3\"}", cases[0].headers),
              "{\"a\":\"\xE4\xBD\xA0\"}");
}

TEST(SearchRequestTest, BadBytesAreReplacedAndTheTextEndsAtItsFirstZero) {
    const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: text/json; charset=utf-8\r\n\r\n";
    // The byte 0xFF is not valid UTF-8. It is replaced by U+FFFD, whose UTF-8 bytes are EF BF BD.
    EXPECT_EQ(SearchAnswerText(std::string("{\"a\":\"x\xFFy\"}", 12), headers),
              "{\"a\":\"x\xEF\xBF\xBDy\"}");
    // The explicit length keeps the zero byte in the input, and the text stops there.
    EXPECT_EQ(SearchAnswerText(std::string("{\"a\":1}\0tail", 12), headers), "{\"a\":1}");
    EXPECT_EQ(SearchAnswerText("", headers), "");
}

}  // namespace
}  // namespace vinylo::client
