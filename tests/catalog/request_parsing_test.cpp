/*
 * Checks the parsers behind catalogue requests: the search form body, both as the client encodes
 * it and as ordinary form encoding, and its page number. It also covers a single byte range
 * against a file length, the base URL that answers point to, whether an Origin is the catalogue's
 * own, and the song and cover URLs built from a song's id.
 */
#include <gtest/gtest.h>

#include <QString>
#include <limits>

#include "catalog/byte_range.h"
#include "catalog/catalog_urls.h"
#include "catalog/search_form.h"
#include "client/search/url_helpers.h"
#include "platform/gbk_text.h"

namespace vinylo::catalog {
namespace {

// The body exactly as the client builds it: GBK words, UrlEncode with both
// options on (UTF-8, every byte but letters, digits, "-" and "." escaped).
std::string ClientBody(const QString& words, const std::string& type, int page) {
    return "input=" + client::UrlEncode(platform::ToGbk(words), true, true) +
           "&filter=name&type=" + type + "&page=" + std::to_string(page);
}

TEST(SearchFormTest, ReadsTheClientsOwnEncoding) {
    const std::string body = ClientBody(QStringLiteral(u"春天 的花"), "netease", 12);
    // The space goes as %20, not +, and each Chinese character as three UTF-8 bytes, 春 as
    // %E6%98%A5; the form reader turns both back.
    ASSERT_EQ(body,
              "input=%E6%98%A5%E5%A4%A9%20%E7%9A%84%E8%8A%B1&filter=name&type=netease&page=12");
    const SearchForm form = SearchForm::Parse(body);
    EXPECT_EQ(form.input, "春天 的花");
    EXPECT_EQ(form.filter, "name");
    EXPECT_EQ(form.type, "netease");
    EXPECT_EQ(form.page, 12u);
    // Underscore, slash, tilde, asterisk and the space are all escaped by the client and come back
    // as typed.
    EXPECT_EQ(SearchForm::Parse(ClientBody(QStringLiteral(u"a_b/c.d-e ~*"), "qq", 1)).input,
              "a_b/c.d-e ~*");
}

TEST(SearchFormTest, FormDecodingEdges) {
    // + is a space while %2B is a literal plus.
    EXPECT_EQ(SearchForm::Parse("input=a+b%2Bc").input, "a b+c");
    // %25 gives one percent sign; %zz and the cut-off %4 are not valid escapes and are kept as
    // written.
    EXPECT_EQ(SearchForm::Parse("input=100%25%zz%4").input, "100%%zz%4");
    // Of a repeated key, the first value counts.
    EXPECT_EQ(SearchForm::Parse("input=first&input=second").input, "first");
    // Empty pairs, an empty key and a key with no '=' are passed over; input without a value is
    // empty.
    EXPECT_EQ(SearchForm::Parse("type=qq&x=1&&=&input").input, "");
    EXPECT_EQ(SearchForm::Parse("").input, "");
}

TEST(SearchFormTest, PageBelowOneOrMalformedCountsAsOne) {
    // %34 is decoded to 4 before the number is read. A leading + or trailing junk makes the page
    // malformed, so it counts as 1. A number past the type's range saturates at size_t's maximum
    // instead of wrapping or falling to 1.
    const std::pair<const char*, size_t> cases[] = {
        {"page=3", 3},   {"page=0", 1},
        {"page=-2", 1},  {"page=abc", 1},
        {"page=", 1},    {"page=2x", 1},
        {"input=a", 1},  {"page=+4", 1},
        {"page=%34", 4}, {"page=99999999999999999999999", std::numeric_limits<size_t>::max()},
    };
    for (const auto& [body, page] : cases)
        EXPECT_EQ(SearchForm::Parse(body).page, page) << body;
}

TEST(ByteRangeTest, OneRangeOfAThousandByteFile) {
    using Kind = ByteRange::Kind;
    struct Case {
        const char* header;
        Kind kind;
        int64_t first, last;
    };
    // With 1000 bytes the last byte is 999. An open end, or one past the last byte, is clamped to
    // 999; "-10" means the last ten bytes, 990 to 999, and a longer suffix gives the whole file as
    // a part. A start at or past 1000, a zero-length suffix, a reversed range or a non-numeric one
    // is unsatisfiable. The unit's case and a blank after "=" do not matter.
    const Case cases[] = {
        {"", Kind::Whole, 0, 0},
        {"bytes=0-9", Kind::Part, 0, 9},
        {"bytes=500-599", Kind::Part, 500, 599},
        {"bytes=990-", Kind::Part, 990, 999},
        {"bytes=-10", Kind::Part, 990, 999},
        {"bytes=-5000", Kind::Part, 0, 999},
        {"bytes=995-5000", Kind::Part, 995, 999},
        {"Bytes= 0-0", Kind::Part, 0, 0},
        {"bytes=1000-", Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", Kind::Unsatisfiable, 0, 0},
        {"bytes=5-2", Kind::Unsatisfiable, 0, 0},
        {"bytes=x-2", Kind::Unsatisfiable, 0, 0},
        {"bytes=", Kind::Unsatisfiable, 0, 0},
        // Another unit is not ours to judge.
        {"items=0-1", Kind::Whole, 0, 0},
        {"bytes=0-1,5-6", Kind::Whole, 0, 0},
    };
    for (const Case& c : cases) {
        const ByteRange r = ByteRange::Parse(c.header, 1000);
        EXPECT_EQ(r.kind, c.kind) << c.header;
        if (c.kind == Kind::Part) {
            EXPECT_EQ(r.first, c.first) << c.header;
            EXPECT_EQ(r.last, c.last) << c.header;
        }
    }
    // An empty file has no byte to give, so even an open range or a one-byte suffix is
    // unsatisfiable.
    EXPECT_EQ(ByteRange::Parse("bytes=0-", 0).kind, Kind::Unsatisfiable);
    EXPECT_EQ(ByteRange::Parse("bytes=-1", 0).kind, Kind::Unsatisfiable);
}

TEST(CatalogUrlsTest, AnswersPointWhereTheRequestCameOrWhereTheOperatorSays) {
    // A configured public URL wins over the Host header.
    EXPECT_EQ(CatalogUrls::Base("http://music.lan:8080", "other:1", "10.0.0.1", 80),
              "http://music.lan:8080");
    EXPECT_EQ(CatalogUrls::Base("", "192.168.1.5:8080", "127.0.0.1", 8080),
              "http://192.168.1.5:8080");
    // An IPv6 Host keeps its brackets, and an IPv6 local address gains them when it stands in.
    EXPECT_EQ(CatalogUrls::Base("", "[fe80::1]:8080", "::1", 8080), "http://[fe80::1]:8080");
    // A Host that is no plain host cannot bend the URLs: the local address stands in.
    for (const char* host : {"", "evil/x?y=", "a b", "a:99999", "a:", "\"><x", "[zz]", "a:1:2"})
        EXPECT_EQ(CatalogUrls::Base("", host, "127.0.0.1", 8080), "http://127.0.0.1:8080") << host;
    EXPECT_EQ(CatalogUrls::Base("", "", "::1", 8080), "http://[::1]:8080");

    // A trailing slash is dropped; anything but http with a host and no path gives an empty
    // string.
    EXPECT_EQ(CatalogUrls::NormalisedBase("http://192.168.1.5:8080/"), "http://192.168.1.5:8080");
    EXPECT_EQ(CatalogUrls::NormalisedBase("http://music.lan"), "http://music.lan");
    for (const char* bad : {"https://a", "http://", "http://a/b", "ftp://a", "192.168.1.5"})
        EXPECT_EQ(CatalogUrls::NormalisedBase(bad), "") << bad;
}

TEST(CatalogUrlsTest, OnlyTheCataloguesOwnOriginIsOurs) {
    // The page was loaded through the LAN address, a host name, the public
    // URL or the address the request came in on: each is our own origin.
    struct Case {
        const char* origin;
        const char* publicUrl;
        const char* host;
        bool own;
    };
    // clang-format off
    const Case cases[] = {
        {"http://192.168.1.5:8080", "", "192.168.1.5:8080", true},
        {"http://Music.LAN:8080", "", "music.lan:8080", true},
        {"http://music.lan", "", "music.lan:80", true},
        {"http://jukebox:8080", "http://jukebox:8080/", "192.168.1.5:8080", true},
        {"http://127.0.0.1:8080", "", "", true},
        {"http://127.0.0.1:8080", "", "elsewhere:1", true},
        {"http://evil.example", "", "192.168.1.5:8080", false},
        {"http://192.168.1.5:8081", "", "192.168.1.5:8080", false},
        {"https://192.168.1.5:8080", "", "192.168.1.5:8080", false},
        {"http://192.168.1.5:8080/", "", "192.168.1.5:8080", false},
        {"null", "", "192.168.1.5:8080", false},
        {"", "", "192.168.1.5:8080", false},
        {"http://a b", "", "a b", false},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(CatalogUrls::IsOwnOrigin(c.origin, c.publicUrl, c.host, "127.0.0.1", 8080), c.own)
            << c.origin << " / " << c.host;
}

TEST(CatalogUrlsTest, SongsAreNamedByIdWithTheirExtension) {
    Song song;
    song.id = "0123456789abcdef";
    song.relativePath = "周杰伦/晴天.MP3";
    // The extension comes from the file name, lower-cased, and the cover URL carries none.
    EXPECT_EQ(CatalogUrls::SongUrl("http://h:1", song), "http://h:1/songs/0123456789abcdef.mp3");
    EXPECT_EQ(CatalogUrls::CoverUrl("http://h:1", song), "http://h:1/covers/0123456789abcdef");
    song.relativePath = "dir.v2/noextension";
    // A dot in a folder name, or an extension with a blank in it, gives no extension.
    EXPECT_EQ(CatalogUrls::SongUrl("http://h:1", song), "http://h:1/songs/0123456789abcdef");
    song.relativePath = "odd.mp3 x";
    EXPECT_EQ(CatalogUrls::SongUrl("http://h:1", song), "http://h:1/songs/0123456789abcdef");
}

}  // namespace
}  // namespace vinylo::catalog
