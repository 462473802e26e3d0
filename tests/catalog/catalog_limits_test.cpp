#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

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
    EXPECT_EQ(StatusOf(Raw("POST /pictures/ HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n\r\n")),
              413);
    // Exactly at the limit is fine.
    const std::string body = "input=" + std::string((64 << 10) - 6, 'a');
    EXPECT_EQ(StatusOf(Raw("POST /music/so/ HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                           "Content-Length: " +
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
