/*
 * Exercises the catalogue service over HTTP the way its clients use it. It covers searches in the
 * client's exact GBK-encoded form, paging, and URLs that follow the Host header. It also covers
 * whole and ranged song downloads, covers, emoticons, avatars, and picture uploads with type,
 * rate, cost and origin checks. Conditional requests are checked with ETag and Last-Modified. Each
 * test writes its songs before Start, since the library is scanned only then. Answers are read
 * with the client's own JSON reader or with nlohmann::json.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <nlohmann/json.hpp>

#include "catalog/library_scanner.h"
#include "client/search/json_script.h"
#include "client/search/url_helpers.h"
#include "client/search/web_request.h"
#include "platform/fetch_url.h"
#include "platform/gbk_text.h"
#include "tests/catalog/catalog_service_fixture.h"
#include "tests/catalog/song_files.h"
#include "ui/emoticon_table.h"

namespace vinylo::catalog {
namespace {

using testing::SongTags;

// The client's search request: its header block and its body, as it sends them.
std::string ClientSearch(const std::string& base, const QString& words, int page,
                         const std::string& type = "qq") {
    const std::string host = base.substr(std::string("http://").size());
    // The words are turned into GBK bytes and then URL-encoded; Content-Length is the byte count
    // of that encoded body.
    const std::string body = "input=" + client::UrlEncode(platform::ToGbk(words), true, true) +
                             "&filter=name&type=" + type + "&page=" + std::to_string(page);
    client::WebRequestArgs args;
    args.method = 1;
    args.textBody = body;
    args.headerBlock =
        "Host: " + host +
        "\r\nConnection: keep-alive\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nAccept: application/json, text/javascript, */*; q=0.01\r\nOrigin: http://" + host +
        "\r\nX-Requested-With: XMLHttpRequest\r\nUser-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) "
        "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/38.0.2125.122 Safari/537.36 SE 2.X MetaSr "
        "1.0\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\nReferer: "
        "http://" +
        host + "/music/so/\r\nAccept-Encoding: gzip,deflate\r\nAccept-Language: zh-CN,zh;q=0.8";
    return client::WebRequest(base + "/music/so/", args);
}

class CatalogServiceTest : public testing::CatalogServiceFixture {
protected:
    // 28 songs in all: a tagged 1000 ms WAV in an artist folder, an MP3 with an embedded 50x50 PNG
    // cover, an untagged WAV, and 25 short WAVs whose artist is written in full-width letters.
    void WriteLibrary() {
        testing::WriteWav(In("周杰伦/晴天.wav"), SongTags{"晴天", "周杰伦", {}}, 1000);
        testing::WriteMp3(In("重庆森林.mp3"),
                          SongTags{"重庆森林", "王菲", testing::PictureBytes(50, 50, "PNG")});
        testing::WriteWav(In("无标签.wav"));
        for (int i = 0; i < 25; ++i)
            testing::WriteWav(In("hits/Hit " + std::to_string(i) + ".wav"),
                              SongTags{"Hit " + std::to_string(i), "Ｂａｎｄ", {}}, 50);
    }
};

TEST_F(CatalogServiceTest, AnswersTheClientsSearchInItsOwnForm) {
    WriteLibrary();
    Start();
    // Each spelling must find exactly one song: the title, its initials, its full reading, the
    // artist plus the start of the title, and a full-width upper-case start of the reading.
    for (const QString& words :
         {QStringLiteral(u"晴天"), QStringLiteral(u"qt"), QStringLiteral(u"qingtian"),
          QStringLiteral(u"周杰伦 晴"), QStringLiteral(u"ＱＩＮＧＴ")}) {
        client::JsonScript json;
        ASSERT_TRUE(json.Parse(ClientSearch(Base(), words, 1))) << words.toStdString();
        ASSERT_EQ(json.MemberCount("data"), 1) << words.toStdString();
        EXPECT_EQ(json.GetText("data[0].title"), "晴天");
        EXPECT_EQ(json.GetText("data[0].author"), "周杰伦");
        // Song and cover URLs both use the id of the path relative to the library; the song URL
        // also keeps the file's extension.
        const std::string id = LibraryScanner::IdOf("周杰伦/晴天.wav");
        EXPECT_EQ(json.GetText("data[0].url"), Base() + "/songs/" + id + ".wav");
        EXPECT_EQ(json.GetText("data[0].pic"), Base() + "/covers/" + id);
    }
    // Every music source answers from the library.
    for (const char* type : {"qq", "kugou", "kuwo", "baidu", "netease", "whatever"}) {
        client::JsonScript json;
        ASSERT_TRUE(json.Parse(ClientSearch(Base(), QStringLiteral(u"cqsl"), 1, type)));
        EXPECT_EQ(json.GetText("data[0].title"), "重庆森林") << type;
    }
    // The file name stands in for a missing title.
    client::JsonScript json;
    ASSERT_TRUE(json.Parse(ClientSearch(Base(), QStringLiteral(u"wbq"), 1)));
    // The untagged file's title is its name without extension, and its author is empty.
    EXPECT_EQ(json.GetText("data[0].title"), "无标签");
    EXPECT_EQ(json.GetText("data[0].author"), "");
}

TEST_F(CatalogServiceTest, PagesAndEmptyAnswers) {
    WriteLibrary();
    Start();
    // The 25 "Hit" songs match "band" through their full-width artist; 20 per page gives 20, then
    // 5, then 0.
    const int sizes[] = {20, 5, 0};
    for (int page = 1; page <= 3; ++page) {
        client::JsonScript json;
        ASSERT_TRUE(json.Parse(ClientSearch(Base(), QStringLiteral(u"band"), page)));
        EXPECT_EQ(json.MemberCount("data"), sizes[page - 1]) << page;
    }
    // An empty input, a missing input and an input that matches nothing all answer the same empty
    // list with status 200.
    const platform::HttpTransferResult empty = Post("/music/so/", "input=&filter=name&page=1");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, R"({"data":[]})");
    EXPECT_NE(empty.rawHeaders.find("Content-Type: application/json; charset=utf-8"),
              std::string::npos);
    EXPECT_EQ(Post("/music/so/", "filter=name").body, R"({"data":[]})");
    EXPECT_EQ(Post("/music/so/", "input=nothing-like-this").body, R"({"data":[]})");
    // page=0 and page=-1 are page 1.
    const auto json = nlohmann::json::parse(Post("/music/so/", "input=band&page=-1").body);
    EXPECT_EQ(json["data"].size(), 20u);
}

TEST_F(CatalogServiceTest, URLsFollowTheHostTheClientUsed) {
    WriteLibrary();
    Start();
    const auto json =
        nlohmann::json::parse(Post("/music/so/", "input=qingtian", {"Host: music.lan:8080"}).body);
    EXPECT_EQ(json["data"][0]["url"].get<std::string>().rfind("http://music.lan:8080/songs/", 0),
              0u);
    // A Host value holding a quote and a slash is not used in URLs; they fall back to the address
    // the test reached, Base().
    const auto odd =
        nlohmann::json::parse(Post("/music/so/", "input=qingtian", {"Host: x\"y/z"}).body);
    EXPECT_EQ(odd["data"][0]["url"].get<std::string>().rfind(Base() + "/songs/", 0), 0u);
}

TEST_F(CatalogServiceTest, SongsAreServedWholeAndInRanges) {
    WriteLibrary();
    Start();
    const std::string file = testing::ReadFile(In("周杰伦/晴天.wav"));
    const std::string path = "/songs/" + LibraryScanner::IdOf("周杰伦/晴天.wav") + ".wav";
    // The ranges below assume the file is longer than 43000 bytes.
    const auto size = static_cast<int64_t>(file.size());

    const platform::HttpTransferResult whole = Get(path);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, file);
    EXPECT_NE(whole.rawHeaders.find("Accept-Ranges: bytes"), std::string::npos);
    EXPECT_NE(whole.rawHeaders.find("Content-Type: audio/wav"), std::string::npos);

    struct Case {
        const char* range;
        int64_t first, last;
    };
    // A plain range, a suffix range (the last 100 bytes), an open end, and an end past the file
    // that is clipped to size - 1; each answer names its first and last byte and the full size.
    const Case cases[] = {{"bytes=0-99", 0, 99},
                          {"bytes=20000-20999", 20000, 20999},
                          {"bytes=-100", size - 100, size - 1},
                          {"bytes=40000-", 40000, size - 1},
                          {"bytes=43000-999999", 43000, size - 1}};
    for (const Case& c : cases) {
        const platform::HttpTransferResult part = Get(path, {std::string("Range: ") + c.range});
        EXPECT_EQ(part.status, 206) << c.range;
        EXPECT_EQ(part.body, file.substr(static_cast<size_t>(c.first),
                                         static_cast<size_t>(c.last - c.first + 1)))
            << c.range;
        const std::string contentRange = "Content-Range: bytes " + std::to_string(c.first) + "-" +
                                         std::to_string(c.last) + "/" + std::to_string(size);
        EXPECT_NE(part.rawHeaders.find(contentRange), std::string::npos) << c.range;
    }
    for (const char* bad : {"bytes=999999-", "bytes=5-2", "bytes=abc"}) {
        const platform::HttpTransferResult refused = Get(path, {std::string("Range: ") + bad});
        EXPECT_EQ(refused.status, 416) << bad;
        EXPECT_TRUE(refused.body.empty()) << bad;
    }
    EXPECT_NE(Get(path, {"Range: bytes=999999-"})
                  .rawHeaders.find("Content-Range: bytes */" + std::to_string(size)),
              std::string::npos);
    // A range in another unit is not ours to judge: the whole song.
    const platform::HttpTransferResult lines = Get(path, {"Range: lines=1-2"});
    EXPECT_EQ(lines.status, 200);
    EXPECT_EQ(lines.body, file);
    // A well-formed id that matches no song is 404.
    EXPECT_EQ(Get("/songs/0123456789abcdef.wav").status, 404);
}

TEST_F(CatalogServiceTest, CoversAreTheSongsOwnOrDrawn) {
    WriteLibrary();
    Start();
    const QByteArray own =
        platform::FetchUrl(Base() + "/covers/" + LibraryScanner::IdOf("重庆森林.mp3"));
    // The embedded cover comes back byte for byte, not re-encoded.
    EXPECT_EQ(own, testing::PictureBytes(50, 50, "PNG"));
    // The untagged song has no picture, so a 300x300 image is drawn for it.
    const QByteArray drawn =
        platform::FetchUrl(Base() + "/covers/" + LibraryScanner::IdOf("无标签.wav"));
    EXPECT_EQ(QImage::fromData(drawn).size(), QSize(300, 300));
    EXPECT_EQ(Get("/covers/0123456789abcdef").status, 404);
}

TEST_F(CatalogServiceTest, EmoticonsAndAvatarsAtTheAddressesTheProgramsUse) {
    Start();
    // Every emoticon address the UI builds must yield a 72x72 PNG; unknown names under the same
    // path are 404.
    for (int i = 0; i < ui::kEmoticonCount; ++i) {
        const QByteArray png = platform::FetchUrl(ui::EmoticonAddress(i, Base()));
        EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(72, 72)) << i;
    }
    EXPECT_EQ(Get("/t4/appstyle/expression/ext/normal/a1/2018new_doge02_thumb.png").status, 404);
    EXPECT_EQ(Get("/t4/appstyle/expression/ext/normal/ff/2018new_nosuch_org.png").status, 404);
    EXPECT_EQ(QImage::fromData(platform::FetchUrl(Base() + "/avatars/default.png")).size(),
              QSize(40, 40));
    EXPECT_EQ(QImage::fromData(platform::FetchUrl(Base() + "/avatars/operator.png")).size(),
              QSize(100, 100));
    EXPECT_EQ(QImage::fromData(platform::FetchUrl(Base() + "/avatars/robot.png")).size(),
              QSize(100, 100));
    EXPECT_EQ(Get("/nothing/here").status, 404);
    // A GET on the search path is 404, so searching works only by POST.
    EXPECT_EQ(Get("/music/so/").status, 404);
}

TEST_F(CatalogServiceTest, UploadsAreCheckedStoredAndServed) {
    // Four uploads per minute: the stored JPEG and the three refused posts use them up, so the
    // next post is the fifth and gets 429.
    Start(CatalogService::Options{.publicUrl = {}, .limits = {}, .uploadsPerMinute = 4});
    const QByteArray jpeg = testing::PictureBytes(120, 80, "JPEG", Qt::darkGreen);
    const platform::HttpTransferResult stored =
        Post("/pictures/", jpeg.toStdString(), {"Content-Type: image/jpeg"});
    ASSERT_EQ(stored.status, 200);
    const std::string url = nlohmann::json::parse(stored.body)["url"].get<std::string>();
    EXPECT_EQ(url.rfind(Base() + "/pictures/", 0), 0u);
    EXPECT_TRUE(url.ends_with(".jpg"));
    EXPECT_EQ(QImage::fromData(platform::FetchUrl(url)).size(), QSize(120, 80));

    // Plain text, a PNG signature with nothing after it, and SVG are each refused with 415 and a
    // JSON error.
    for (const std::string& junk :
         {std::string("just text"), std::string("\x89PNG\r\n\x1a\nxx"), std::string("<svg/>")}) {
        const platform::HttpTransferResult refused = Post("/pictures/", junk);
        EXPECT_EQ(refused.status, 415) << junk;
        EXPECT_TRUE(nlohmann::json::parse(refused.body).contains("error"));
    }
    // A fifth upload within the minute is one too many for this peer.
    EXPECT_EQ(Post("/pictures/", jpeg.toStdString()).status, 429);
    // An upload name that was never stored is 404.
    EXPECT_EQ(Get("/pictures/0123456789abcdef0123456789abcdef.png").status, 404);
}

// The value of header `name` in a raw header block ("" when missing).
std::string HeaderOf(const std::string& rawHeaders, const std::string& name) {
    // The search includes the CRLF before the name, so a name that ends another header's name does
    // not match, and matching is case-sensitive. The value starts 4 characters past the name's
    // length, for the CRLF and ": ".
    const size_t at = rawHeaders.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const size_t from = at + name.size() + 4;
    // When no CRLF follows, find gives npos and substr takes the rest of the block.
    return rawHeaders.substr(from, rawHeaders.find("\r\n", from) - from);
}

TEST_F(CatalogServiceTest, ClientsAskOnlyForWhatChangedAndResumeOnlyTheSameVersion) {
    WriteLibrary();
    Start();
    const std::string song = "/songs/" + LibraryScanner::IdOf("周杰伦/晴天.wav") + ".wav";
    const std::string file = testing::ReadFile(In("周杰伦/晴天.wav"));
    const platform::HttpTransferResult whole = Get(song);
    const std::string tag = HeaderOf(whole.rawHeaders, "ETag");
    const std::string date = HeaderOf(whole.rawHeaders, "Last-Modified");
    ASSERT_FALSE(tag.empty());
    ASSERT_TRUE(date.ends_with(" GMT")) << date;

    struct Case {
        std::vector<std::string> headers;
        long status;
        std::string body;
    };
    const std::string part = file.substr(10, 10);
    // If-None-Match matches the tag anywhere in a list. If-Range with the current tag or date gets
    // the range, and anything else gets the whole file with 200. Every answer, 304 included,
    // repeats the same ETag.
    const Case cases[] = {
        {{"If-None-Match: " + tag}, 304, ""},
        {{"If-None-Match: \"other\", " + tag}, 304, ""},
        {{"If-None-Match: \"other\""}, 200, file},
        {{"If-Modified-Since: " + date}, 304, ""},
        {{"If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT"}, 200, file},
        {{"Range: bytes=10-19", "If-Range: " + tag}, 206, part},
        {{"Range: bytes=10-19", "If-Range: " + date}, 206, part},
        // The client holds another version: it gets the whole of this one.
        {{"Range: bytes=10-19", "If-Range: \"other\""}, 200, file},
        {{"Range: bytes=10-19", "If-Range: Thu, 01 Jan 1970 00:00:00 GMT"}, 200, file},
    };
    for (const Case& c : cases) {
        const platform::HttpTransferResult answer = Get(song, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.headers[0];
        EXPECT_EQ(answer.body, c.body) << c.headers[0];
        EXPECT_EQ(HeaderOf(answer.rawHeaders, "ETag"), tag) << c.headers[0];
    }

    // Covers and pictures say their version too.
    const std::string cover = "/covers/" + LibraryScanner::IdOf("重庆森林.mp3");
    const std::string coverTag = HeaderOf(Get(cover).rawHeaders, "ETag");
    ASSERT_FALSE(coverTag.empty());
    EXPECT_FALSE(HeaderOf(Get(cover).rawHeaders, "Last-Modified").empty());
    EXPECT_EQ(Get(cover, {"If-None-Match: " + coverTag}).status, 304);
    const platform::HttpTransferResult stored =
        Post("/pictures/", testing::PictureBytes(12, 12, "PNG").toStdString());
    const std::string url = nlohmann::json::parse(stored.body)["url"].get<std::string>();
    const std::string picture = url.substr(Base().size());
    const std::string pictureTag = HeaderOf(Get(picture).rawHeaders, "ETag");
    // A picture's tag is its name in quotes: "/pictures/" is 10 characters, so substr(10, 32) is
    // the 32-character name without extension.
    EXPECT_EQ(pictureTag, "\"" + picture.substr(10, 32) + "\"");
    EXPECT_EQ(Get(picture, {"If-None-Match: " + pictureTag}).status, 304);
    EXPECT_EQ(Get(picture, {"If-None-Match: \"other\""}).status, 200);
}

TEST_F(CatalogServiceTest, UploadsComeOnlyFromTheCataloguesOwnPages) {
    CatalogService::Options options;
    options.publicUrl = "http://jukebox.lan:8080";
    Start(options);
    const std::string png = testing::PictureBytes(10, 10, "PNG").toStdString();
    struct Case {
        std::vector<std::string> headers;
        long status;
    };
    // Base() is accepted as well as the configured public URL. An Origin equal to the request's
    // own Host is accepted too, but the same host on another port is not.
    const std::string own = "Origin: " + Base();
    const Case cases[] = {
        {{}, 200},  // the desktop client sends no Origin
        {{own}, 200},
        {{"Host: 192.168.1.5:8080", "Origin: http://192.168.1.5:8080"}, 200},
        {{"Origin: http://jukebox.lan:8080"}, 200},
        {{"Origin: http://evil.example"}, 403},
        {{"Origin: null"}, 403},
        {{"Host: 192.168.1.5:8080", "Origin: http://192.168.1.5:9999"}, 403},
        // A form post from a page elsewhere, as a browser sends it without asking.
        {{"Origin: http://evil.example", "Content-Type: text/plain"}, 403},
    };
    for (const Case& c : cases) {
        // Every case posts the same valid PNG, so only the headers decide between 200 and 403.
        const platform::HttpTransferResult answer = Post("/pictures/", png, c.headers);
        EXPECT_EQ(answer.status, c.status) << (c.headers.empty() ? "none" : c.headers.back());
    }
    // A foreign page's searches are no harm and keep working.
    EXPECT_EQ(Post("/music/so/", "input=x", {"Origin: http://evil.example"}).status, 200);
}

TEST_F(CatalogServiceTest, AnUploadThatWouldCostTooMuchToDecodeIsRefused) {
    Start();
    // A small 512x512 picture whose encoding would make it costly to decode must be refused with
    // 422 and a JSON error.
    const platform::HttpTransferResult answer =
        Post("/pictures/", testing::ManyScanJpeg(512, 512, 2000).toStdString());
    EXPECT_EQ(answer.status, 422);
    EXPECT_TRUE(nlohmann::json::parse(answer.body).contains("error"));
}

}  // namespace
}  // namespace vinylo::catalog
