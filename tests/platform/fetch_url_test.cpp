/*
 * Checks FetchUrl against a LoopbackHttpServer whose handler picks each answer from the request
 * target and which records every request for the checks. The tests cover a whole body and the
 * headers sent, the percent-encoding of the path, failures that come back as empty bytes, a cancel
 * flag, a SharedByteBudget shared between downloads, and HTTPS that is trusted only through a CA
 * file in the limits.
 */
#include "platform/fetch_url.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/support/loopback_http_server.h"

namespace vinylo::platform {
namespace {

using vinylo::testing::HttpRequest;
using vinylo::testing::HttpResponse;
using vinylo::testing::LoopbackHttpServer;
using namespace std::chrono_literals;

// The reason is a fixed text; a Location header is added only when one is given, for redirect
// answers.
HttpResponse Answer(int status, std::string body, std::string location = {}) {
    HttpResponse r;
    r.status = status;
    r.reason = "Reason";
    r.body = std::move(body);
    if (!location.empty())
        r.headers.push_back({"Location", std::move(location)});
    return r;
}

TEST(FetchUrlTest, ReturnsTheWholeBodyOfASuccessfulGet) {
    const std::string body(300 * 1024, 'p');
    LoopbackHttpServer server([&](const HttpRequest&) { return Answer(200, body); });
    EXPECT_EQ(FetchUrl(server.Url("/avatar.png")).toStdString(), body);
    ASSERT_EQ(server.RequestCount(), 1u);
    const HttpRequest sent = server.Requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.Header("Accept"), "*/*");
    EXPECT_EQ(sent.Header("User-Agent"), kDefaultAgent);
    EXPECT_EQ(sent.Header("Cookie"), "");
}

TEST(FetchUrlTest, UrlWithBlanksAndGbkBytesIsSentPercentEncoded) {
    LoopbackHttpServer server([](const HttpRequest&) { return Answer(200, "x"); });
    EXPECT_EQ(FetchUrl(server.Url("/a b/\xB5\xE3.png")), QByteArray("x"));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/a%20b/%B5%E3.png");
}

TEST(FetchUrlTest, FailuresGiveEmptyBytes) {
    LoopbackHttpServer server([](const HttpRequest& r) {
        if (r.target == "/missing")
            return Answer(404, "<html>not found</html>");
        if (r.target == "/error")
            return Answer(500, "oops");
        if (r.target == "/to-file")
            return Answer(302, "", "file:///etc/hostname");
        if (r.target == "/moved")
            return Answer(301, "", "/final");
        if (r.target == "/big")
            return Answer(200, std::string(kMaxImageBytes + 1, 'b'));
        // Any other target: /silent never answers, /hangup closes without answering, and the rest,
        // /final after the redirect, get "final".
        HttpResponse silent;
        silent.neverAnswer = r.target == "/silent";
        silent.closeWithoutAnswer = r.target == "/hangup";
        silent.body = "final";
        return silent;
    });
    HttpLimits limits = kImageFetchLimits;
    // A one-second total timeout keeps the /silent case short.
    limits.totalTimeout = 1s;
    // The relative Location is followed on the same server to /final.
    EXPECT_EQ(FetchUrl(server.Url("/moved"), limits), QByteArray("final"));
    for (const char* path : {"/missing", "/error", "/to-file", "/big", "/silent", "/hangup"}) {
        EXPECT_TRUE(FetchUrl(server.Url(path), limits).isEmpty()) << path;
    }
    // The URLs below must fail without any request, so the count taken here stays unchanged.
    const size_t answered = server.RequestCount();
    for (const std::string url :
         {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "http://"}) {
        EXPECT_TRUE(FetchUrl(url).isEmpty()) << url;
    }
    EXPECT_EQ(server.RequestCount(), answered);
}

TEST(FetchUrlTest, CancelEndsADownloadEarly) {
    LoopbackHttpServer server([](const HttpRequest&) {
        HttpResponse r;
        r.neverAnswer = true;
        return r;
    });
    // Set before the call, so FetchUrl has to give up without waiting on a server that never
    // answers.
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(FetchUrl(server.Url("/"), kImageFetchLimits, &cancel).isEmpty());
}

// Bodies on their way share the budget: what another download holds counts,
// and every byte is given back when the download ends, whole or failed.
TEST(FetchUrlTest, ASharedBudgetBoundsTheBodiesOnTheirWay) {
    const std::string body(60 * 1024, 'b');
    LoopbackHttpServer server([&](const HttpRequest&) { return Answer(200, body); });
    SharedByteBudget budget(100 * 1024);
    EXPECT_EQ(FetchUrl(server.Url("/a.png"), kImageFetchLimits, nullptr, &budget).size(),
              60 * 1024);
    // A 60 KiB body fits the 100 KiB budget, and used() back at 0 shows its bytes were given back.
    EXPECT_EQ(budget.used(), 0u);
    ASSERT_TRUE(budget.Take(50 * 1024));  // another download's bytes
    // With 50 KiB taken, another 60 KiB would make 110 KiB, over the budget, so this fetch fails;
    // used() staying at 50 KiB shows the failed download gave back what it held.
    EXPECT_TRUE(FetchUrl(server.Url("/b.png"), kImageFetchLimits, nullptr, &budget).isEmpty());
    EXPECT_EQ(budget.used(), 50u * 1024);
    // 50 + 51 = 101 KiB, over the budget.
    EXPECT_FALSE(budget.Take(51 * 1024));
    budget.Give(50 * 1024);
    EXPECT_EQ(budget.used(), 0u);
}

TEST(FetchUrlTest, HttpsWithTheTrustedTestCertificate) {
    QTemporaryDir dir;
    const auto tls = testing::MakeTestCertificate(dir.path().toStdString());
    LoopbackHttpServer server([](const HttpRequest&) { return Answer(200, "secure picture"); },
                              tls);
    HttpLimits limits = kImageFetchLimits;
    // Trust comes only from the test certificate named here; the default limits below do not name
    // it, so the same server is rejected.
    limits.caFile = tls.certFile;
    EXPECT_EQ(FetchUrl(server.Url("/p.png"), limits), QByteArray("secure picture"));
    EXPECT_TRUE(FetchUrl(server.Url("/p.png")).isEmpty());  // not trusted by the system
}

}  // namespace
}  // namespace vinylo::platform
