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
    for (const QString& words :
         {QStringLiteral(u"晴天"), QStringLiteral(u"qt"), QStringLiteral(u"qingtian"),
          QStringLiteral(u"周杰伦 晴"), QStringLiteral(u"ＱＩＮＧＴ")}) {
        client::JsonScript json;
        ASSERT_TRUE(json.Parse(ClientSearch(Base(), words, 1))) << words.toStdString();
        ASSERT_EQ(json.MemberCount("data"), 1) << words.toStdString();
        EXPECT_EQ(json.GetText("data[0].title"), "晴天");
        EXPECT_EQ(json.GetText("data[0].author"), "周杰伦");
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
    EXPECT_EQ(json.GetText("data[0].title"), "无标签");
    EXPECT_EQ(json.GetText("data[0].author"), "");
}

TEST_F(CatalogServiceTest, PagesAndEmptyAnswers) {
    WriteLibrary();
    Start();
    const int sizes[] = {20, 5, 0};
    for (int page = 1; page <= 3; ++page) {
        client::JsonScript json;
        ASSERT_TRUE(json.Parse(ClientSearch(Base(), QStringLiteral(u"band"), page)));
        EXPECT_EQ(json.MemberCount("data"), sizes[page - 1]) << page;
    }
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
    const auto odd =
        nlohmann::json::parse(Post("/music/so/", "input=qingtian", {"Host: x\"y/z"}).body);
    EXPECT_EQ(odd["data"][0]["url"].get<std::string>().rfind(Base() + "/songs/", 0), 0u);
}

TEST_F(CatalogServiceTest, SongsAreServedWholeAndInRanges) {
    WriteLibrary();
    Start();
    const std::string file = testing::ReadFile(In("周杰伦/晴天.wav"));
    const std::string path = "/songs/" + LibraryScanner::IdOf("周杰伦/晴天.wav") + ".wav";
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
    for (const char* bad : {"bytes=999999-", "bytes=5-2", "bytes=abc", "lines=1-2"}) {
        const platform::HttpTransferResult refused = Get(path, {std::string("Range: ") + bad});
        EXPECT_EQ(refused.status, 416) << bad;
        EXPECT_TRUE(refused.body.empty()) << bad;
    }
    EXPECT_NE(Get(path, {"Range: bytes=999999-"})
                  .rawHeaders.find("Content-Range: bytes */" + std::to_string(size)),
              std::string::npos);
    EXPECT_EQ(Get("/songs/0123456789abcdef.wav").status, 404);
}

TEST_F(CatalogServiceTest, CoversAreTheSongsOwnOrDrawn) {
    WriteLibrary();
    Start();
    const QByteArray own =
        platform::FetchUrl(Base() + "/covers/" + LibraryScanner::IdOf("重庆森林.mp3"));
    EXPECT_EQ(own, testing::PictureBytes(50, 50, "PNG"));
    const QByteArray drawn =
        platform::FetchUrl(Base() + "/covers/" + LibraryScanner::IdOf("无标签.wav"));
    EXPECT_EQ(QImage::fromData(drawn).size(), QSize(300, 300));
    EXPECT_EQ(Get("/covers/0123456789abcdef").status, 404);
}

TEST_F(CatalogServiceTest, EmoticonsAndAvatarsAtTheAddressesTheProgramsUse) {
    Start();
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
    EXPECT_EQ(Get("/music/so/").status, 404);
}

TEST_F(CatalogServiceTest, UploadsAreCheckedStoredAndServed) {
    Start(CatalogService::Options{.publicUrl = {}, .limits = {}, .uploadsPerMinute = 4});
    const QByteArray jpeg = testing::PictureBytes(120, 80, "JPEG", Qt::darkGreen);
    const platform::HttpTransferResult stored =
        Post("/pictures/", jpeg.toStdString(), {"Content-Type: image/jpeg"});
    ASSERT_EQ(stored.status, 200);
    const std::string url = nlohmann::json::parse(stored.body)["url"].get<std::string>();
    EXPECT_EQ(url.rfind(Base() + "/pictures/", 0), 0u);
    EXPECT_TRUE(url.ends_with(".jpg"));
    EXPECT_EQ(QImage::fromData(platform::FetchUrl(url)).size(), QSize(120, 80));

    for (const std::string& junk :
         {std::string("just text"), std::string("\x89PNG\r\n\x1a\nxx"), std::string("<svg/>")}) {
        const platform::HttpTransferResult refused = Post("/pictures/", junk);
        EXPECT_EQ(refused.status, 415) << junk;
        EXPECT_TRUE(nlohmann::json::parse(refused.body).contains("error"));
    }
    // A fifth upload within the minute is one too many for this peer.
    EXPECT_EQ(Post("/pictures/", jpeg.toStdString()).status, 429);
    EXPECT_EQ(Get("/pictures/0123456789abcdef0123456789abcdef.png").status, 404);
}

}  // namespace
}  // namespace vinylo::catalog
