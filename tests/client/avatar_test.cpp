/*
 * Tests the avatar window and the client's own avatar against a loopback HTTP server whose Serve
 * maps each path to a picture, a non-picture or an error. A change made through the window stores
 * the typed address exactly as typed and reports success, whatever the download gives. When a
 * picture decodes, it is stored as a 130 x 130 PNG with transparent corners. At start the stored
 * address is fetched the same way. The default avatar address follows the server IP until the user
 * picks another.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "client/avatar_window.h"
#include "client/catalog_address.h"
#include "client/client_window.h"
#include "client/own_avatar.h"
#include "client/search/search_page.h"
#include "tests/client/client_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "ui/click_label.h"

namespace vinylo::client::test {
namespace {

// Saving into a QBuffer over a QByteArray gives the encoded bytes in memory without touching a
// file.
std::string Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string Picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 220));
    return Png(image);
}

// The pictures an avatar address may lead to.
testing::HttpResponse Serve(const testing::HttpRequest& request) {
    testing::HttpResponse response;
    response.headers = {{"Content-Type", "image/png"}};
    // Routing is by exact target, so any other path, including one with a query, falls to the 404
    // branch.
    if (request.target == "/wide.png") {
        response.body = Picture(300, 200);
    } else if (request.target == "/large.png") {
        response.body = Picture(400, 400);
    } else if (request.target == "/huge.png") {
        // A one-bit image filled with a single value compresses to a small PNG while still having
        // 24 million pixels. The change test expects no picture from it.
        QImage huge(6000, 4000, QImage::Format_Mono);
        huge.fill(1);
        response.body = Png(huge);
    } else if (request.target == "/text") {
        // This is the only branch that replaces the PNG content type, so the body is text by both
        // header and bytes.
        response.headers = {{"Content-Type", "text/plain"}};
        response.body = "no picture here";
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = Picture(50, 50);  // an error page is no avatar, picture or not
    }
    return response;
}

class AvatarTest : public ClientFixture {
protected:
    // A change reports its result on the search page's status line.
    QLabel* StatusLine(const ClientInstance& client) {
        return client.window().searchPage()->statusLine();
    }

    AvatarWindow* OpenAvatarWindow(ClientInstance& client) {
        // The window opens on a double-click. avatarWindow() then returns the instance the client
        // holds, or null once that instance has been dropped.
        QTest::mouseDClick(client.window().avatar(), Qt::LeftButton);
        return client.avatarWindow();
    }

    // The server is started with the fixture, so every address a test builds points at a live
    // server with these routes.
    testing::LoopbackHttpServer http_{Serve};
};

TEST_F(AvatarTest, ADoubleClickOnTheAvatarOpensTheWindowBesideTheMainWindow) {
    auto client = Started();
    AvatarWindow* window = OpenAvatarWindow(*client);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("个人头像修改"));
    EXPECT_EQ(window->size(), QSize(380, 167));
    // The window opens at a fixed offset from the main window as a top-level window with no
    // parent, so it sits beside the main window rather than inside it.
    EXPECT_EQ(window->pos(), client->window().pos() + QPoint(166, 166));
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->addressEdit()->text().isEmpty());
    EXPECT_EQ(window->changeButton()->text(), QStringLiteral("修改头像"));
    EXPECT_EQ(window->galleryLink()->text(), QStringLiteral("推荐网站>>"));
    EXPECT_TRUE(window->exampleLabel()->text().endsWith(QStringLiteral("xxx.jpg")));
    EXPECT_EQ(window->hintLabel()->text(),
              QStringLiteral("百度搜索“头像”或其它---打开图片所在页面---右键复制图片地址"));
    // Each designed object name must be present as a child of the window.
    for (const char16_t* name :
         {u"头像地址", u"修改头像", u"透明标签3", u"透明标签2", u"透明标签1"})
        EXPECT_NE(window->findChild<QWidget*>(QString::fromUtf16(name)), nullptr);

    // One window: a second double-click brings the same one forward.
    EXPECT_EQ(OpenAvatarWindow(*client), window);

    // A press is enough for the gallery link. It opens through the fixture's openUrl hook, so
    // opened_ records the address and no browser starts.
    QTest::mousePress(window->galleryLink(), Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl(QStringLiteral("https://www.woyaogexing.com/touxiang/")));
    EXPECT_EQ(opened_[0].path(), QStringLiteral("/touxiang/"));

    // Closing it loses what was typed.
    window->addressEdit()->setText(QStringLiteral("http://127.0.0.1:1/a.png"));
    window->close();
    // The client may not drop a closed window at once, so the test waits for the null before
    // reopening and checking that the edit is empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->avatarWindow() == nullptr; }, kDeadlineMs));
    EXPECT_TRUE(OpenAvatarWindow(*client)->addressEdit()->text().isEmpty());
}

TEST_F(AvatarTest, AChangeStoresTheAddressAsTypedWhateverTheDownloadGives) {
    auto client = Started();
    AvatarWindow* window = OpenAvatarWindow(*client);
    ASSERT_NE(window, nullptr);
    struct Case {
        std::string address;
        bool picture;
    };
    // Only the exact /wide.png address yields a picture. The same address with two leading spaces
    // yields none, which shows it is fetched as typed. Every address, even the empty one, is still
    // stored.
    const Case cases[] = {
        {http_.Url("/wide.png"), true},
        {http_.Url("/missing.png"), false},  // 404
        {http_.Url("/text"), false},         // no picture
        {http_.Url("/huge.png"), false},     // past the decoder's limit
        {"http://127.0.0.1:1/refused.png", false},
        {"  " + http_.Url("/wide.png"), false},  // not trimmed
        {"", false},
    };
    // One spy serves all cases and is cleared after each wait, so each case waits for its own
    // settle.
    QSignalSpy settled(&client->ownAvatar(), &OwnAvatar::settled);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The status line is cleared so the success text must come from this case's change and not
        // an earlier one.
        StatusLine(*client)->clear();
        window->addressEdit()->setText(QString::fromStdString(c.address));
        QTest::mouseClick(window->changeButton(), Qt::LeftButton);
        ASSERT_TRUE(settled.wait(kDeadlineMs));
        settled.clear();
        EXPECT_EQ(StatusLine(*client)->text(), QStringLiteral("修改头像成功！"));
        EXPECT_EQ(client->settings().avatarUrl(), QString::fromStdString(c.address));
        EXPECT_EQ(Control<QLabel>(*client, u"标签1")->text(), QString::fromStdString(c.address));
        // The stored picture and the avatar label's pixmap are both empty exactly when no picture
        // decoded.
        EXPECT_EQ(!client->settings().avatarPicture().isEmpty(), c.picture);
        EXPECT_EQ(!client->window().avatar()->pixmap().isNull(), c.picture);
        EXPECT_TRUE(window->isVisible()) << "the window stays open";
        if (c.picture) {
            const QImage round = QImage::fromData(client->settings().avatarPicture(), "PNG");
            // The 300 x 200 picture comes back as 130 x 130, with the corner pixel (0, 0)
            // transparent and the centre (65, 65) opaque, so it has been clipped to a round shape.
            EXPECT_EQ(round.size(), QSize(130, 130));
            EXPECT_EQ(qAlpha(round.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(round.pixel(65, 65)), 255);
        }
    }
}

TEST_F(AvatarTest, TheStoredAvatarIsFetchedAtStartAndRounded) {
    // The settings are written as GBK with CR LF before Make, so the client reads this address
    // when it starts.
    WriteSettingsFile("[Wind]\nIP=127.0.0.1\n头像=" + http_.Url("/large.png") + "\n");
    {
        // Make is called without Start so the spy is connected before the start-up fetch can
        // settle.
        auto client = Make();
        QSignalSpy settled(&client->ownAvatar(), &OwnAvatar::settled);
        client->Start();
        ASSERT_TRUE(settled.wait(kDeadlineMs));
        const QImage round = QImage::fromData(client->settings().avatarPicture(), "PNG");
        EXPECT_EQ(round.size(), QSize(130, 130));
        // Pixel (2, 2), near the corner, is transparent after rounding, even though the source 400
        // x 400 picture is fully opaque.
        EXPECT_EQ(qAlpha(round.pixel(2, 2)), 0);
        EXPECT_EQ(Control<QLabel>(*client, u"标签1")->text(),
                  QString::fromStdString(http_.Url("/large.png")));
    }
    // An address that gives nothing leaves the avatar empty, and it is still
    // the address every message carries.
    WriteSettingsFile("[Wind]\nIP=127.0.0.1\n头像=http://127.0.0.1:1/gone.png\n");
    // A refused connection settles with no picture. The address is kept as read and not replaced
    // by the default.
    auto client = Make();
    QSignalSpy settled(&client->ownAvatar(), &OwnAvatar::settled);
    client->Start();
    ASSERT_TRUE(settled.wait(kDeadlineMs));
    EXPECT_TRUE(client->settings().avatarPicture().isEmpty());
    EXPECT_TRUE(client->window().avatar()->pixmap().isNull());
    EXPECT_EQ(client->settings().avatarUrl(), QStringLiteral("http://127.0.0.1:1/gone.png"));
    EXPECT_TRUE(StatusLine(*client)->text().isEmpty()) << "nothing is reported at start";
}

TEST(DefaultAvatarTest, FollowsTheServerIpUntilTheUserChoosesAnother) {
    // With no address chosen, the avatar address is built from the server IP, so SetServerIp
    // changes it.
    ClientSettings settings;
    EXPECT_EQ(settings.avatarUrl(), QStringLiteral("http://192.168.9.25:8080/avatars/default.png"));
    settings.SetServerIp(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.avatarUrl(), QStringLiteral("http://127.0.0.1:8080/avatars/default.png"));

    // An explicit address stops this: a later IP change leaves it as it was set.
    settings.SetAvatarUrl(QStringLiteral("http://127.0.0.1:9/me.png"));
    settings.SetServerIp(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(settings.avatarUrl(), QStringLiteral("http://127.0.0.1:9/me.png"));

    // Choosing the default again follows again.
    settings.SetAvatarUrl(DefaultAvatarUrl(settings.serverIp()));
    settings.SetServerIp(QStringLiteral("127.0.0.3"));
    EXPECT_EQ(settings.avatarUrl(), QStringLiteral("http://127.0.0.3:8080/avatars/default.png"));
}

}  // namespace
}  // namespace vinylo::client::test
