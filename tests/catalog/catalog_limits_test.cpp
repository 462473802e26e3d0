#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "catalog/library_scanner.h"
#include "tests/catalog/catalog_service_fixture.h"
#include "tests/catalog/song_files.h"

namespace vinylo::catalog {
namespace {

using testing::BodyOf;
using testing::SongTags;
using testing::StatusOf;
namespace fs = std::filesystem;

constexpr char kSecret[] = "TOP-SECRET-MARKER";

class CatalogLimitsTest : public testing::CatalogServiceFixture {
protected:
    static std::string Request(const std::string& target, const std::string& method = "GET") {
        return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    }

    // Waits until the server closes `fd`: recv gives 0 (or fails once it reset).
    static bool ClosedByServer(int fd) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return true;
            if (n < 0)
                return false;  // the socket's own time-out: the server never closed it
        }
    }

    // A connection that has had one request answered and stays open: it has
    // surely been admitted and now holds its place.
    int HeldConnection() const {
        const int fd = Connect();
        const std::string request = "GET /avatars/default.png HTTP/1.1\r\nHost: h\r\n\r\n";
        EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        std::string answer;
        char buffer[4096];
        while (answer.find("IEND") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ADD_FAILURE() << "no answer on a held connection";
                break;
            }
            answer.append(buffer, static_cast<size_t>(n));
        }
        return fd;
    }

    // Tries a request until it is answered 200 (503 while the server is full).
    bool EventuallyServed() const {
        for (int attempt = 0; attempt < 400; ++attempt) {
            const std::string answer = Raw(Request("/avatars/default.png"));
            if (StatusOf(answer) == 200)
                return true;
            EXPECT_EQ(StatusOf(answer), 503);
            ::usleep(50 * 1000);
        }
        return false;
    }
};

TEST_F(CatalogLimitsTest, NothingOutsideTheLibraryIsEverServed) {
    testing::WriteWav(In("inside.wav"), SongTags{"inside", "", {}});
    testing::WriteFile(outside_ + "/secret.mp3", kSecret);
    testing::WriteFile(outside_ + "/cover.png", kSecret);
    fs::create_symlink(outside_ + "/secret.mp3", In("leak.mp3"));
    fs::create_symlink(outside_, In("leaked-folder"));
    Start();
    const std::string inside = LibraryScanner::IdOf("inside.wav");

    const std::vector<std::string> targets = {
        "/songs/../../outside/secret.mp3",
        "/songs/%2e%2e/%2e%2e/outside/secret.mp3",
        "/songs/%2E%2E%2F%2E%2E%2Foutside%2Fsecret.mp3",
        "/songs/..%2f..%2foutside%2fsecret.mp3",
        "/songs/" + inside + "/../../outside/secret.mp3",
        "/songs/" + inside + ".wav/..%2f..%2fsecret.mp3",
        "/songs/" + LibraryScanner::IdOf("leak.mp3") + ".mp3",
        "/songs/" + LibraryScanner::IdOf("leaked-folder/secret.mp3") + ".mp3",
        "/songs/leak.mp3",
        "/songs//" + outside_ + "/secret.mp3",
        outside_ + "/secret.mp3",
        "/" + outside_ + "/secret.mp3",
        "/covers/..%2f..%2foutside%2fcover.png",
        "/covers/" + LibraryScanner::IdOf("leak.mp3"),
        "/pictures/..%2f..%2foutside%2fcover.png",
        "/pictures/../../outside/cover.png",
        "/t4/appstyle/expression/ext/normal/../../../../../outside/cover.png",
        "/avatars/../outside/cover.png",
        "http://127.0.0.1" + outside_ + "/secret.mp3",
        "/etc/passwd",
        "/%00/etc/passwd",
    };
    for (const std::string& target : targets) {
        const std::string answer = Raw(Request(target));
        EXPECT_TRUE(StatusOf(answer) == 404 || StatusOf(answer) == 400)
            << target << " -> " << answer.substr(0, 40);
        EXPECT_EQ(answer.find(kSecret), std::string::npos) << target;
        EXPECT_EQ(answer.find("root:"), std::string::npos) << target;
    }
    // Neither is a link out of the folder searchable.
    EXPECT_EQ(BodyOf(Raw("POST /music/so/ HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                         "Content-Length: 10\r\n\r\ninput=leak")),
              R"({"data":[]})");
    // The song inside is served, so the checks above did not pass by accident.
    EXPECT_EQ(StatusOf(Raw(Request("/songs/" + inside + ".wav"))), 200);
}

TEST_F(CatalogLimitsTest, BodiesAreBoundedBeforeTheyAreRead) {
    Start();
    // One byte over the search form's limit, announced but never sent: the
    // answer comes without the server waiting for it.
    const std::string tooLong = Raw("POST /music/so/ HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                                    std::to_string((64 << 10) + 1) + "\r\n\r\ninput=");
    EXPECT_EQ(StatusOf(tooLong), 413);
    EXPECT_EQ(StatusOf(Raw("POST /pictures/ HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                           std::to_string((8 << 20) + 1) + "\r\n\r\n")),
              413);
    EXPECT_EQ(StatusOf(Raw("POST /music/so/ HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked"
                           "\r\n\r\n5\r\ninput\r\n0\r\n\r\n")),
              411);
    // A length that is no number is a malformed request.
    EXPECT_EQ(StatusOf(Raw("POST /pictures/ HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n\r\n")),
              400);
    // Exactly at the limit is fine, typed as the form it is.
    const std::string body = "input=" + std::string((64 << 10) - 6, 'a');
    EXPECT_EQ(StatusOf(Raw("POST /music/so/ HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body)),
              200);
    // A refused upload whose body keeps coming still gets its answer.
    const std::string big(1 << 20, 'x');
    const std::string refused =
        Raw("POST /pictures/ HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string((9 << 20)) +
            "\r\n\r\n" + big);
    EXPECT_EQ(StatusOf(refused), 413);
}

TEST_F(CatalogLimitsTest, EndlessHeaderLinesAreCutOff) {
    Start();
    const int fd = Connect();
    std::string chunk = "GET /avatars/default.png HTTP/1.1\r\n";
    while (chunk.size() < (64 << 10))
        chunk += "X-Filler: 0123456789abcdef0123456789abcdef\r\n";
    size_t sent = 0;
    while (sent < (64u << 20)) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    // The server stopped reading and closed long before 64 MiB.
    EXPECT_LT(sent, 64u << 20);
    ::close(fd);
    EXPECT_EQ(StatusOf(Raw(Request("/avatars/default.png"))), 200);
}

TEST_F(CatalogLimitsTest, AStalledRequestIsCutOffAndHoldsUpNobody) {
    testing::WriteWav(In("song.wav"), SongTags{"song", "", {}});
    BoundedHttpServer::Limits limits;
    limits.headTime = std::chrono::milliseconds(300);
    limits.requestTime = std::chrono::milliseconds(300);
    limits.idleTime = std::chrono::milliseconds(300);
    Start(CatalogService::Options{.publicUrl = {}, .limits = limits});

    // Half a request line, then nothing.
    const int stalled = Connect();
    ASSERT_EQ(::send(stalled, "GET /songs/", 11, MSG_NOSIGNAL), 11);
    // Others are served while it hangs.
    EXPECT_EQ(StatusOf(Raw(Request("/avatars/default.png"))), 200);
    EXPECT_TRUE(ClosedByServer(stalled));
    ::close(stalled);

    // A connection that never sends anything is closed too.
    const int silent = Connect();
    EXPECT_TRUE(ClosedByServer(silent));
    ::close(silent);

    // So is a body that stops coming.
    const int body = Connect();
    const std::string head =
        "POST /music/so/ HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\ninput";
    ASSERT_EQ(::send(body, head.data(), head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(head.size()));
    EXPECT_TRUE(ClosedByServer(body));
    ::close(body);
}

TEST_F(CatalogLimitsTest, SlowHeadsFromManyAddressesLockOutNobody) {
    BoundedHttpServer::Limits limits;
    limits.maxWaitingPerPeer = 4;
    limits.headTime = std::chrono::milliseconds(1000);
    Start(CatalogService::Options{.publicUrl = {}, .limits = limits});

    // Ten connections from each of three addresses, each with half a head.
    const char* attackers[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    std::vector<std::pair<std::string, int>> slow;
    for (const char* from : attackers) {
        for (int i = 0; i < 10; ++i) {
            const int fd = Connect(from);
            const std::string part = "GET /avatars/default.png HTTP/1.1\r\nHost: h\r\nX-Slow: 1";
            (void)::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
            slow.emplace_back(from, fd);
        }
    }
    // Another address is served at once, and so is a search.
    for (int i = 0; i < 3; ++i) {
        const int fd = Connect("127.0.0.5");
        const std::string request = Request("/avatars/default.png");
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        EXPECT_EQ(StatusOf(testing::ReadUntilClosed(fd)), 200);
        ::close(fd);
    }
    // Per address, four were held until their head's time ran out and were
    // closed without a word; the others were turned away at once (503, or a
    // reset when their bytes came in after the refusal).
    std::map<std::string, int> held;
    for (const auto& [from, fd] : slow) {
        bool closed = false;
        const std::string answer = testing::ReadUntilClosed(fd, &closed);
        if (closed && answer.empty())
            ++held[from];
        else
            EXPECT_TRUE(answer.empty() || StatusOf(answer) == 503) << answer.substr(0, 40);
        ::close(fd);
    }
    for (const char* from : attackers)
        EXPECT_EQ(held[from], 4) << from;
}

TEST_F(CatalogLimitsTest, ABadRequestIsAnsweredAndTheConnectionClosed) {
    Start();
    // clang-format off
    const std::pair<std::string, int> cases[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\nBad Header\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n\r\n", 400},
        {"POST /music/so/ HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", 414},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(40 << 10, 'a') + "\r\n\r\n", 431},
        {"GET / HTTP/2.0\r\nHost: h\r\n\r\n", 505},
        {"POST /music/so/ HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
    };
    // clang-format on
    for (const auto& [request, status] : cases) {
        // A good request right behind it on the same connection is never answered.
        const int fd = Connect();
        const std::string both = request + Request("/avatars/default.png");
        (void)::send(fd, both.data(), both.size(), MSG_NOSIGNAL);
        bool closed = false;
        const std::string answer = testing::ReadUntilClosed(fd, &closed);
        ::close(fd);
        EXPECT_EQ(StatusOf(answer), status) << request.substr(0, 40);
        EXPECT_EQ(testing::AnswersIn(answer), 1) << request.substr(0, 40);
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << status;
        EXPECT_TRUE(closed) << status;
    }
}

TEST_F(CatalogLimitsTest, ConnectionsStayOpenForMoreRequests) {
    Start();
    // Three requests sent at once on one connection, answered in order; the
    // last asks to close. HEAD gets the head alone.
    const int fd = Connect();
    const std::string requests =
        "GET /avatars/default.png HTTP/1.1\r\nHost: h\r\n\r\n"
        "HEAD /avatars/default.png HTTP/1.1\r\nHost: h\r\n\r\n" +
        Request("/avatars/operator.png");
    ASSERT_EQ(::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(requests.size()));
    bool closed = false;
    const std::string answers = testing::ReadUntilClosed(fd, &closed);
    ::close(fd);
    EXPECT_TRUE(closed);
    ASSERT_EQ(testing::AnswersIn(answers), 3);
    const size_t second = answers.find("HTTP/1.1 ", 1);
    const size_t third = answers.find("HTTP/1.1 ", second + 1);
    const std::string head = answers.substr(second, third - second);
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
    EXPECT_NE(
        head.find("Content-Length: " + std::to_string(BodyOf(answers.substr(0, second)).size())),
        std::string::npos);
    EXPECT_NE(answers.find("Keep-Alive: timeout=5"), std::string::npos);

    // HTTP/1.0 closes after its answer unless it asks otherwise.
    EXPECT_EQ(testing::AnswersIn(Raw("GET /avatars/default.png HTTP/1.0\r\n\r\n"
                                     "GET /avatars/default.png HTTP/1.0\r\n\r\n")),
              1);
}

TEST_F(CatalogLimitsTest, EveryAnswerSaysItsDateAndForbidsSniffing) {
    testing::WriteWav(In("song.wav"), SongTags{"song", "", {}});
    BoundedHttpServer::Limits limits;
    limits.maxWaitingPerPeer = 1;
    Start(CatalogService::Options{.publicUrl = {}, .limits = limits});
    const std::string song = "/songs/" + LibraryScanner::IdOf("song.wav") + ".wav";
    const std::string tag = Get(song).rawHeaders.substr(Get(song).rawHeaders.find("ETag: ") + 6);
    const std::vector<std::string> requests = {
        Request("/avatars/default.png"),
        Request("/nothing"),
        Request(song),
        "GET " + song + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\nIf-None-Match: " +
            tag.substr(0, tag.find('\r')) + "\r\n\r\n",
        "GET / HTTP/1.1\r\n\r\n",
        "POST /music/so/ HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999\r\n\r\n",
        "POST /pictures/ HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 4\r\n\r\njunk",
    };
    std::set<int> statuses;
    for (const std::string& request : requests) {
        const std::string answer = Raw(request);
        statuses.insert(StatusOf(answer));
        const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
        EXPECT_NE(head.find("\r\nDate: "), std::string::npos) << head;
        EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff"), std::string::npos) << head;
    }
    EXPECT_EQ(statuses, (std::set<int>{200, 304, 400, 404, 413, 415}));
    // A refusal for want of room says the same: one connection of this
    // address waits already.
    const int waiting = Connect();
    const std::string busy = Raw(Request("/avatars/default.png"));
    ::close(waiting);
    EXPECT_EQ(StatusOf(busy), 503);
    EXPECT_NE(busy.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(busy.find("\r\nX-Content-Type-Options: nosniff"), std::string::npos);
}

TEST_F(CatalogLimitsTest, BodiesWaitForRoomAndAreToldWhenItIsPromised) {
    BoundedHttpServer::Limits limits;
    limits.bodyBytes = 100 << 10;
    limits.bodyWaitTime = std::chrono::milliseconds(300);
    Start(CatalogService::Options{.publicUrl = {}, .limits = limits});
    const std::string body(80 << 10, 'x');
    const auto head = [&](const char* from) {
        const int fd = Connect(from);
        const std::string text =
            "POST /pictures/ HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
            "Expect: 100-continue\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n";
        EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
        return fd;
    };
    const auto interim = [](int fd) {
        char buffer[64] = {};
        const ssize_t n = ::recv(fd, buffer, 25, MSG_WAITALL);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    };
    // The first body has room: it is told to come.
    const int first = head("127.0.0.2");
    EXPECT_EQ(interim(first), "HTTP/1.1 100 Continue\r\n\r\n");
    // The second finds no room while the first is held, and gives up waiting.
    const int second = head("127.0.0.3");
    EXPECT_EQ(StatusOf(testing::ReadUntilClosed(second)), 503);
    ::close(second);
    // The first body arrives and is answered (it is no picture).
    ASSERT_EQ(::send(first, body.data(), body.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(body.size()));
    EXPECT_EQ(StatusOf(testing::ReadUntilClosed(first)), 415);
    ::close(first);
    // Its room is free again.
    const int third = head("127.0.0.3");
    EXPECT_EQ(interim(third), "HTTP/1.1 100 Continue\r\n\r\n");
    ::close(third);
}

TEST_F(CatalogLimitsTest, AReaderThatStopsReadingIsCutOff) {
    // A song far larger than the socket buffers.
    testing::WriteWav(In("long.wav"), SongTags{"long", "", {}}, 120000);
    BoundedHttpServer::Limits limits;
    limits.maxConnections = 1;
    limits.stallTime = std::chrono::milliseconds(300);
    Start(CatalogService::Options{.publicUrl = {}, .limits = limits});

    const int reader = Connect();
    int small = 4096;
    ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string request = Request("/songs/" + LibraryScanner::IdOf("long.wav") + ".wav");
    ASSERT_EQ(::send(reader, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // The one worker is taken until the server gives up on the reader; then
    // the next request is served.
    EXPECT_TRUE(EventuallyServed());
    ::close(reader);
}

TEST_F(CatalogLimitsTest, AReaderThatStopsReadingHoldsNoWorker) {
    testing::WriteWav(In("long.wav"), SongTags{"long", "", {}}, 120000);
    BoundedHttpServer::Limits limits;
    limits.workers = 1;
    Start(CatalogService::Options{.publicUrl = {}, .limits = limits});

    const int reader = Connect();
    int small = 4096;
    ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string request = Request("/songs/" + LibraryScanner::IdOf("long.wav") + ".wav");
    ASSERT_EQ(::send(reader, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    char first[16];
    ASSERT_EQ(::recv(reader, first, sizeof first, MSG_WAITALL), 16);
    // The song is still being sent to a reader that has stopped; the one
    // worker answers a search all the same.
    const std::string search =
        Raw("POST /music/so/ HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
            "Content-Length: 10\r\n\r\ninput=long");
    EXPECT_EQ(StatusOf(search), 200);
    EXPECT_NE(BodyOf(search).find("long"), std::string::npos);
    ::close(reader);
}

TEST_F(CatalogLimitsTest, PastTheConnectionLimitsNewcomersAreToldToComeBack) {
    BoundedHttpServer::Limits limits;
    limits.maxConnections = 2;
    limits.idleTime = std::chrono::seconds(30);
    Start(CatalogService::Options{.publicUrl = {}, .limits = limits});
    const int first = HeldConnection();
    const int second = HeldConnection();
    EXPECT_EQ(StatusOf(Raw(Request("/avatars/default.png"))), 503);
    ::close(first);
    ::close(second);
    EXPECT_TRUE(EventuallyServed());
}

TEST_F(CatalogLimitsTest, OnePeerCannotTakeEveryConnection) {
    BoundedHttpServer::Limits limits;
    limits.maxConnections = 8;
    limits.maxConnectionsPerPeer = 2;
    limits.idleTime = std::chrono::seconds(30);
    Start(CatalogService::Options{.publicUrl = {}, .limits = limits});
    const int first = HeldConnection();
    const int second = HeldConnection();
    // The pool has room; the peer has used its share.
    EXPECT_EQ(StatusOf(Raw(Request("/avatars/default.png"))), 503);
    ::close(first);
    ::close(second);
    EXPECT_TRUE(EventuallyServed());
}

}  // namespace
}  // namespace vinylo::catalog
