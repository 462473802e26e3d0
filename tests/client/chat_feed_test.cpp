/*
 * Tests ChatFeed, which adds chat lines to a PopChatView at once and fills in their avatars and
 * pictures from downloads afterwards, under the client's image fetch limits. The first test checks
 * that a quick host's avatar arrives while downloads from a slow host are still running, with at
 * most two connections open to the slow host. The second checks that an oversized picture is
 * refused while its line and avatar stay, and that a smaller picture is scaled down.
 */
#include "client/chat_feed.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <string>

#include "client/chatview/chat_list.h"
#include "client/chatview/pop_chat_view.h"
#include "platform/fetch_url.h"
#include "tests/support/loopback_http_server.h"

namespace vinylo::client {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::LoopbackHttpServer;
using namespace std::chrono_literals;

// Upper bound for every qWaitFor here. A wait returns as soon as its condition holds.
constexpr int kDeadlineMs = 30000;

std::string Png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The chat view and its feed, with the client's own download limits.
class ChatFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.resize(576, 302);
        ASSERT_TRUE(view_.Create(&host_, 0, 0, 576, 302, 0, true));
        // The feed is built after view_ is created and over that view, so its lines land in
        // view_'s history.
        feed_ = std::make_unique<ChatFeed>(view_, platform::kImageFetchLimits);
    }
    // The feed is destroyed here, ahead of the fixture's view and host.
    void TearDown() override { feed_.reset(); }

    const ChatEntry& item(int index) { return view_.history().at(index); }
    int count() { return view_.history().count(); }

    QWidget host_;
    PopChatView view_;
    std::unique_ptr<ChatFeed> feed_;
};

TEST_F(ChatFeedTest, AQuickAvatarDoesNotWaitForASlowHost) {
    const std::string avatar = Png(40, 40);
    LoopbackHttpServer slow([&](const HttpRequest&) {
        HttpResponse response;
        response.body = avatar;
        response.drip = 1s;  // a byte a second
        return response;
    });
    LoopbackHttpServer quick([&](const HttpRequest&) {
        HttpResponse response;
        response.body = avatar;
        return response;
    });
    // Thirty lines for the slow host are queued before the quick one. The quick avatar can arrive
    // first only if downloads from one host do not hold up another host.
    for (int i = 0; i < 30; ++i)
        feed_->AddText(QStringLiteral("慢"), slow.Url("/a" + std::to_string(i) + ".png"),
                       QString::number(i), false);
    feed_->AddText(QStringLiteral("快"), quick.Url("/quick.png"), QStringLiteral("快"), false);
    // The quick line is the last one added, so right after adding it its index is count() - 1.
    const int quickLine = count() - 1;
    ASSERT_EQ(item(quickLine).content, QStringLiteral("快"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item(quickLine).avatar.isEmpty(); }, kDeadlineMs));
    EXPECT_EQ(item(quickLine).avatar.width(), 40);
    // The slow host is still sending, never more than two answers at once.
    EXPECT_GT(feed_->downloading(), 0);
    EXPECT_LE(slow.MostOpenConnections(), 2u);
}

TEST_F(ChatFeedTest, APictureLargerThanTheViewNeedsIsRefusedTheLineStays) {
    const std::string avatar = Png(40, 40);
    const std::string huge = Png(4090, 4090);
    const std::string fine = Png(1920, 1080);
    LoopbackHttpServer host([&](const HttpRequest& r) {
        HttpResponse response;
        response.body = r.target == "/huge.png" ? huge : r.target == "/fine.png" ? fine : avatar;
        return response;
    });
    const int first = count();
    // Both lines are added at once and their pictures arrive later, so the test waits until no
    // download remains.
    feed_->AddPicture(QStringLiteral("阿杰"), host.Url("/a.png"), host.Url("/huge.png"), false);
    feed_->AddPicture(QStringLiteral("阿杰"), host.Url("/a.png"), host.Url("/fine.png"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed_->downloading() == 0; }, kDeadlineMs));
    ASSERT_EQ(count(), first + 2);
    EXPECT_FALSE(item(first).avatar.isEmpty());
    // The refused picture leaves the picture empty and the loading mark cleared, while the line
    // and its avatar stay.
    EXPECT_TRUE(item(first).picture.isEmpty());
    EXPECT_FALSE(item(first).pictureLoading);
    // 1920 x 1080 scaled to a width of 200 keeps its ratio: 1080 x 200 / 1920 = 112.5, stored as
    // 112.
    EXPECT_EQ(item(first + 1).picture.image().size(), QSize(200, 112));
}

}  // namespace
}  // namespace vinylo::client
