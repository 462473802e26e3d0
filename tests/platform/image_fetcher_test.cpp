/*
 * Runs ImageFetcher against loopback HTTP servers and checks the behaviour its users depend on:
 * answers come later, from the event loop and in call order, with one image per URL; a URL already
 * on its way is fetched once; each host is held to two connections; a stalled download is given
 * up; avatars go ahead of queued pictures; and destroying the fetcher drops its answers.
 * PictureServer encodes the wanted width in the path, so Widths turns each answer into a list of
 * numbers that names the URLs it came from.
 */
#include "platform/image_fetcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <memory>
#include <mutex>

#include "tests/platform/test_images.h"
#include "tests/support/loopback_http_server.h"

namespace vinylo::platform {
namespace {

using vinylo::testing::HttpRequest;
using vinylo::testing::HttpResponse;
using vinylo::testing::LoopbackHttpServer;
using namespace std::chrono_literals;

// An upper bound only: each qWaitFor returns as soon as its condition holds, so a passing test
// does not wait this long.
constexpr int kDeadlineMs = 30000;

// Serves pictures whose width is the number in the path ("/w7.png": 7 wide);
// "/slow..." answers after a while, "/silent" never, anything else is 404.
class PictureServer {
public:
    PictureServer()
        : server_([](const HttpRequest& r) {
              HttpResponse response;
              // rfind finds the last "/w", so "/slow/w11.png" and "/avatar/w9.png" both give their
              // width (11 and 9), and stoi stops at the ".". "/silent" is tested first because it
              // also holds no "/w"; "/nothing" has none and gets a 404.
              const size_t w = r.target.rfind("/w");
              if (r.target == "/silent") {
                  response.neverAnswer = true;
              } else if (w != std::string::npos) {
                  const int width = std::stoi(r.target.substr(w + 2));
                  response.body = test::EncodedImage("PNG", width, 3).toStdString();
                  // rfind with position 0 matches only at the start, so it is a starts-with test
                  // for the slow prefix.
                  if (r.target.rfind("/slow", 0) == 0)
                      response.delay = 400ms;
              } else {
                  response.status = 404;
                  response.body = "no";
              }
              return response;
          }) {}

    std::string Url(const std::string& path) const { return server_.Url(path); }
    size_t RequestCount() const { return server_.RequestCount(); }
    // The targets are listed in the order the server received them, which lets a test check the
    // order in which the fetcher started its downloads.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server_.Requests())
            targets.push_back(request.target);
        return targets;
    }

private:
    LoopbackHttpServer server_;
};

// A failed URL keeps its place with width 0, so {2, 0, 3} means the second of three URLs gave an
// empty image.
std::vector<int> Widths(const std::vector<DecodedImage>& images) {
    std::vector<int> widths;
    for (const auto& image : images)
        widths.push_back(image.isEmpty() ? 0 : image.width());
    return widths;
}

TEST(ImageFetcherTest, AnswersComeInRequestOrderWithOneImagePerUrl) {
    PictureServer server;
    ImageFetcher fetcher;
    std::vector<std::pair<int, std::vector<int>>> answers;
    const auto record = [&](int n) {
        return [&, n](std::vector<DecodedImage> images) { answers.push_back({n, Widths(images)}); };
    };
    // The slow first request is answered first, even though the second call's pictures are ready
    // sooner: answers wait for those asked before them.
    fetcher.FetchImages({server.Url("/slow/w11.png")}, record(1));  // slow, asked first
    fetcher.FetchImages({server.Url("/w2.png"), server.Url("/nothing"), server.Url("/w3.png")},
                        record(2));
    fetcher.FetchImages({}, record(3));  // no URL: still in its turn
    EXPECT_TRUE(answers.empty());        // never inside the call
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, kDeadlineMs));
    EXPECT_EQ(answers[0], (std::pair<int, std::vector<int>>{1, {11}}));
    EXPECT_EQ(answers[1], (std::pair<int, std::vector<int>>{2, {2, 0, 3}}));
    EXPECT_EQ(answers[2], (std::pair<int, std::vector<int>>{3, {}}));
    // Once every answer has been delivered, the fetcher holds no requests.
    EXPECT_EQ(fetcher.pendingRequests(), 0u);
}

TEST(ImageFetcherTest, AUrlOnItsWayIsFetchedOnce) {
    PictureServer server;
    ImageFetcher fetcher;
    std::vector<std::vector<int>> answers;
    const std::string cover = server.Url("/slow/w5.png");
    // The same cover appears twice in this call and once more in the next; every position gets the
    // image, yet the server sees a single request.
    fetcher.FetchImages({cover, cover}, [&](auto images) { answers.push_back(Widths(images)); });
    fetcher.FetchImages({cover}, [&](auto images) { answers.push_back(Widths(images)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, kDeadlineMs));
    EXPECT_EQ(answers[0], (std::vector<int>{5, 5}));
    EXPECT_EQ(answers[1], (std::vector<int>{5}));
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(ImageFetcherTest, AnswerMayAskForMore) {
    PictureServer server;
    ImageFetcher fetcher;
    std::vector<int> widths;
    fetcher.FetchImages({server.Url("/w1.png")}, [&](auto first) {
        widths.push_back(first[0].width());
        // Asked from inside an answer, this request lines up behind the one for w2, so the widths
        // come as 1, 2, 4.
        fetcher.FetchImages({server.Url("/w4.png")},
                            [&](auto second) { widths.push_back(second[0].width()); });
    });
    fetcher.FetchImages({server.Url("/w2.png")},
                        [&](auto images) { widths.push_back(images[0].width()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return widths.size() == 3; }, kDeadlineMs));
    EXPECT_EQ(widths, (std::vector<int>{1, 2, 4}));
}

TEST(ImageFetcherTest, NoHostHoldsMoreThanTwoDownloads) {
    LoopbackHttpServer host([](const HttpRequest& r) {
        HttpResponse response;
        // Targets here look like "/w3", so the width is read from the third character on.
        response.body = test::EncodedImage("PNG", std::stoi(r.target.substr(2)), 3).toStdString();
        response.delay = 100ms;
        return response;
    });
    PictureServer other;
    ImageFetcher fetcher;
    std::vector<std::string> urls;
    std::vector<int> expected;
    for (int i = 1; i <= 8; ++i) {
        urls.push_back(host.Url("/w" + std::to_string(i)));
        expected.push_back(i);
    }
    std::vector<int> widths;
    std::vector<int> otherWidths;
    fetcher.FetchImages(urls, [&](auto images) { widths = Widths(images); });
    fetcher.FetchImages({other.Url("/slow/w9.png"), other.Url("/slow/w10.png")},
                        [&](auto images) { otherWidths = Widths(images); });
    // Only the later call is awaited: because answers keep call order, the eight pictures from the
    // first host must already be in widths by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !otherWidths.empty(); }, kDeadlineMs));
    EXPECT_EQ(widths, expected);
    EXPECT_EQ(otherWidths, (std::vector<int>{9, 10}));
    // Eight delayed requests went to one host, yet at most two of its connections were open at a
    // time.
    EXPECT_EQ(host.MostOpenConnections(), 2u);
    EXPECT_EQ(host.RequestCount(), 8u);
}

// A host that sends a byte a second never reaches the total time-out here:
// only the stall time-out can free the single download place for the next.
TEST(ImageFetcherTest, AStalledDownloadGivesUpItsPlace) {
    LoopbackHttpServer dripping([](const HttpRequest&) {
        HttpResponse response;
        response.body = test::EncodedImage("PNG", 7, 3).toStdString();
        response.drip = 1s;
        return response;
    });
    PictureServer quick;
    HttpLimits limits = kImageFetchLimits;
    limits.totalTimeout = std::chrono::hours(1);
    limits.stallTime = 1s;
    // A one-hour total time-out and a single download place leave the one-second stall time-out as
    // the only way for the dripping download to end, so the quick picture can follow.
    ImageFetcher fetcher(limits, 1);
    std::vector<std::vector<int>> answers;
    fetcher.FetchImages({dripping.Url("/a.png")},
                        [&](auto images) { answers.push_back(Widths(images)); });
    fetcher.FetchImages({quick.Url("/w5.png")},
                        [&](auto images) { answers.push_back(Widths(images)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, kDeadlineMs));
    // The stalled download is answered with an empty image rather than a partial one.
    EXPECT_EQ(answers[0], (std::vector<int>{0}));
    EXPECT_EQ(answers[1], (std::vector<int>{5}));
}

// Avatars are asked for after the pictures here, yet go first: a waiting
// avatar takes the next free place, and pictures leave some places to them.
TEST(ImageFetcherTest, AvatarsDoNotWaitBehindPictures) {
    PictureServer server;
    PictureServer silent;
    std::vector<std::string> order;
    const auto record = [&](std::string name) {
        return [&, name](std::vector<DecodedImage>) { order.push_back(name); };
    };
    {
        // One place: the avatar comes right after the picture that holds it.
        ImageFetcher fetcher(kImageFetchLimits, 1, {.fitWithin = {}, .inOrder = false});
        // The slow picture takes the single place and pictures 2 to 4 queue behind it; the avatar,
        // asked for last, is the second request the server sees.
        fetcher.FetchImages({server.Url("/slow/w1.png")}, record("picture 1"));
        for (int i = 2; i <= 4; ++i)
            fetcher.FetchImages({server.Url("/w" + std::to_string(i) + ".png")},
                                record("picture " + std::to_string(i)));
        fetcher.FetchWanted({{server.Url("/avatar/w9.png"), ImageFetcher::Kind::Avatar}},
                            record("avatar"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 5; }, kDeadlineMs));
        EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/slow/w1.png", "/avatar/w9.png",
                                                              "/w2.png", "/w3.png", "/w4.png"}));
    }
    {
        // Pictures from hosts that never answer take what places they may;
        // the avatar still finds one.
        order.clear();
        PictureServer second;
        ImageFetcher fetcher(kImageFetchLimits, ImageFetcher::kPlacesKeptForAvatars + 1,
                             {.fitWithin = {}, .inOrder = false});
        // With kPlacesKeptForAvatars + 1 places, one is left for pictures; this silent host takes
        // it and keeps it, since it never answers.
        fetcher.FetchImages({silent.Url("/silent")}, record("silent"));
        fetcher.FetchImages({second.Url("/silent")}, record("second silent"));
        fetcher.FetchWanted({{server.Url("/w6.png"), ImageFetcher::Kind::Avatar}},
                            record("avatar"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 1; }, kDeadlineMs));
        EXPECT_EQ(order, (std::vector<std::string>{"avatar"}));
        // Waiting for the silent host's request shows the picture really holds its place, so the
        // second host's count of zero below is not just a request still on its way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.RequestCount() == 1; }, kDeadlineMs));
        EXPECT_EQ(second.RequestCount(), 0u);  // the pictures' one place is taken
    }
}

// Returns once every event posted before the call has been delivered: posted
// events run in the order they were posted.
void DeliverPostedEvents() {
    // Set by a queued call; being posted after everything else already queued, it runs only once
    // those events have been delivered.
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, kDeadlineMs));
}

// The fetcher is destroyed while silent downloads are open and more are queued; the destructor has
// to return, and no answer may run afterwards.
TEST(ImageFetcherTest, DestroyingWhileServerIsSilentReturnsAndDropsTheAnswers) {
    PictureServer server;
    bool answered = false;
    {
        ImageFetcher fetcher;
        for (int i = 0; i < 6; ++i) {
            fetcher.FetchImages({server.Url("/silent")}, [&](auto) { answered = true; });
            fetcher.FetchImages({server.Url("/w" + std::to_string(i + 1) + ".png")},
                                [&](auto) { answered = true; });
        }
        // At least one download has reached the server before the fetcher goes, so the destructor
        // meets work that is in flight.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() >= 1; }, kDeadlineMs));
    }
    // The workers are done once the fetcher is gone; what they posted is
    // queued before this.
    DeliverPostedEvents();
    EXPECT_FALSE(answered);
}

TEST(ImageFetcherTest, AnswerMayDestroyTheFetcher) {
    PictureServer server;
    auto fetcher = std::make_unique<ImageFetcher>();
    int answers = 0;
    fetcher->FetchImages({server.Url("/w1.png")}, [&](auto) {
        ++answers;
        // The fetcher is destroyed from inside its own answer; the answer queued next, for an
        // empty list, must then never run.
        fetcher.reset();
    });
    fetcher->FetchImages({}, [&](auto) { ++answers; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher == nullptr; }, kDeadlineMs));
    DeliverPostedEvents();
    // Only the first answer ran: the empty request's answer was dropped along with the fetcher.
    EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace vinylo::platform
