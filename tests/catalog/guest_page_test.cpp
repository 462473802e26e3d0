/*
 * Tests the guest web page that the catalog service serves, using the CatalogServiceFixture
 * helpers Start and Get. It covers the page and its static files, the config.json that points the
 * page at the room, avatars and emoticons, and the QR code image. Each test starts the service
 * first, sometimes with options that set the public and room URLs, then sends requests and checks
 * status, headers and body. Image bodies are decoded with QImage, and the QR code is read back to
 * compare the URL it holds.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <nlohmann/json.hpp>

#include "catalog/guest_page.h"
#include "platform/lan_address.h"
#include "tests/catalog/catalog_service_fixture.h"
#include "tests/support/qr_reader.h"
#include "ui/drawn_avatars.h"

namespace vinylo::catalog::testing {
namespace {

class GuestPageTest : public CatalogServiceFixture {};

QImage ImageOf(const std::string& bytes) {
    // Returns a null QImage when the bytes are not a picture Qt can read, and the avatar loop
    // counts that as a failure.
    return QImage::fromData(QByteArray::fromStdString(bytes));
}

std::string HeaderOf(const platform::HttpTransferResult& answer, const std::string& name) {
    // The key starts with CRLF so that only a whole header name matches, not the tail of a longer
    // one. The match is case-sensitive, and a header at the very start of rawHeaders is not found.
    const std::string key = "\r\n" + name + ": ";
    const size_t at = answer.rawHeaders.find(key);
    if (at == std::string::npos)
        return {};
    const size_t start = at + key.size();
    // If no CRLF follows the value, find returns npos and substr takes the rest of the headers.
    return answer.rawHeaders.substr(start, answer.rawHeaders.find("\r\n", start) - start);
}

TEST_F(GuestPageTest, ServesThePageItsFilesAndNothingBesideThem) {
    Start();
    const auto page = Get("/");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(HeaderOf(page, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<script type=\"module\" src=\"/web/js/boot.js\">"),
              std::string::npos);
    // Only its own scripts run; nothing comes from outside.
    EXPECT_NE(HeaderOf(page, "Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);
    EXPECT_EQ(page.body.find("http://"), std::string::npos);
    EXPECT_EQ(page.body.find("https://"), std::string::npos);

    // Each case gives a path and its expected status, plus the exact Content-Type for a 200. The
    // 404 rows cover an unknown file, plain and percent-encoded parent steps, and a non-web file
    // name.
    const struct {
        const char* path;
        int status;
        const char* type;
    } cases[] = {
        {"/web/js/app.js", 200, "text/javascript; charset=utf-8"},
        {"/web/js/views/chat_view.js", 200, "text/javascript; charset=utf-8"},
        {"/web/style.css", 200, "text/css; charset=utf-8"},
        {"/web/js/nothing.js", 404, ""},
        {"/web/../catalog_service.cpp", 404, ""},
        {"/web/%2e%2e/CMakeLists.txt", 404, ""},
        {"/web/package.json", 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto answer = Get(c.path);
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(HeaderOf(answer, "Content-Type"), c.type);
            EXPECT_FALSE(answer.body.empty());
        }
    }

    // Asked again on every load, answered 304 while it is the same.
    const std::string etag = HeaderOf(Get("/web/js/app.js"), "ETag");
    ASSERT_FALSE(etag.empty());
    // Sending back the same tag gives 304 with no body, while a different tag gets the full file
    // again.
    EXPECT_EQ(Get("/web/js/app.js", {"If-None-Match: " + etag}).status, 304);
    EXPECT_EQ(Get("/web/js/app.js", {"If-None-Match: \"other\""}).status, 200);
}

TEST_F(GuestPageTest, ConfigNamesTheRoomTheAvatarsAndTheEmoticons) {
    Start();
    // By default the room is at port 8081 of the host the page was asked for.
    auto config = nlohmann::json::parse(Get("/config.json", {"Host: music.lan:8080"}).body);
    EXPECT_EQ(config["room"], "ws://music.lan:8081/");
    EXPECT_EQ(config["default_avatar"], "http://music.lan:8080/avatars/default.png");
    ASSERT_EQ(config["avatars"].size(), 1u + ui::kDrawnAvatarCount);
    ASSERT_EQ(config["emoticons"].size(), 25u);
    EXPECT_EQ(config["emoticons"][0],
              "http://music.lan:8080/t4/appstyle/expression/ext/normal/a1/2018new_doge02_org.png");
    // Every avatar on offer is served, as a picture.
    for (const auto& url : config["avatars"]) {
        SCOPED_TRACE(url.get<std::string>());
        // Cutting off the origin leaves the request path, so this loop needs each avatar URL to
        // start with the origin taken from the Host header.
        const std::string path =
            url.get<std::string>().substr(std::string("http://music.lan:8080").size());
        const auto avatar = Get(path);
        EXPECT_EQ(avatar.status, 200);
        EXPECT_FALSE(ImageOf(avatar.body).isNull());
    }
    EXPECT_EQ(ImageOf(Get("/avatars/cat.png").body).size(), QSize(120, 120));
    EXPECT_EQ(Get("/avatars/dog.png").status, 404);

    // This Host value holds a quote and a slash, so it is not put into the room URL, and the
    // config falls back to 127.0.0.1.
    const auto odd = nlohmann::json::parse(Get("/config.json", {"Host: x\"y/z"}).body);
    EXPECT_EQ(odd["room"], "ws://127.0.0.1:8081/");
}

TEST_F(GuestPageTest, ConfigAndQrCodeFollowTheOptions) {
    // When publicUrl and roomUrl are set, the config and the QR code use them instead of the
    // request's Host.
    Start({.publicUrl = "http://192.168.1.20:8080",
           .limits = {},
           .roomUrl = "ws://192.168.1.20:9001/"});
    const auto config = nlohmann::json::parse(Get("/config.json").body);
    EXPECT_EQ(config["room"], "ws://192.168.1.20:9001/");
    // The first avatar is the default one, built from publicUrl.
    EXPECT_EQ(config["avatars"][0], "http://192.168.1.20:8080/avatars/default.png");

    const auto qr = Get("/qr.png");
    ASSERT_EQ(qr.status, 200);
    EXPECT_EQ(HeaderOf(qr, "Content-Type"), "image/png");
    EXPECT_EQ(vinylo::testing::ReadQrCode(ImageOf(qr.body)),
              QStringLiteral("http://192.168.1.20:8080/"));
}

TEST_F(GuestPageTest, QrCodeNamesThisMachinesLanAddressWithoutAPublicUrl) {
    Start();
    // Without a publicUrl, the expected URL is this machine's LAN address plus the port the
    // service actually bound.
    const QString expected =
        QStringLiteral("http://%1:%2/").arg(platform::LanAddress()).arg(service_->port());
    EXPECT_EQ(vinylo::testing::ReadQrCode(ImageOf(Get("/qr.png").body)), expected);
}

}  // namespace
}  // namespace vinylo::catalog::testing
