/*
 * Implements the shared service fixture. SetUp makes a library folder and a sibling folder under a
 * canonical temporary path. Start scans the library, then serves it with a picture store on a
 * loopback port the system picks. TearDown stops the service if one was made. Get and Post go
 * through the HTTP transfer helper. Connect and Raw use plain sockets, so tests can send exact
 * bytes and read until the server closes. Free helpers pick raw answers apart.
 */
#include "tests/catalog/catalog_service_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vinylo::catalog::testing {

namespace fs = std::filesystem;

void CatalogServiceFixture::SetUp() {
    ASSERT_TRUE(temp_.isValid());
    // Resolved to a canonical path, so paths built from root_ hold no symbolic links even if the
    // temporary location does.
    const std::string base = fs::canonical(temp_.path().toStdString()).native();
    root_ = base + "/library";
    outside_ = base + "/outside";
    fs::create_directories(root_);
    fs::create_directories(outside_);
}

void CatalogServiceFixture::TearDown() {
    // service_ is null when Start never ran or failed before the service was made.
    if (service_)
        service_->Stop();
}

void CatalogServiceFixture::Start(CatalogService::Options options) {
    library_ = std::make_unique<SongLibrary>(root_);
    // The spy is attached before Rescan so a scan that finishes quickly is still caught; the
    // service is built only after the scan has ended.
    QSignalSpy scanned(library_.get(), &SongLibrary::scanned);
    library_->Rescan();
    ASSERT_TRUE(scanned.wait(20000));
    pictures_ =
        std::make_unique<PictureStore>(temp_.path() + QStringLiteral("/pictures"), 64 << 20);
    service_ = std::make_unique<CatalogService>(*library_, *pictures_, options);
    // Port 0 lets the system choose; Base() and Connect read the chosen port back from the
    // service.
    ASSERT_TRUE(service_->Start("127.0.0.1", 0));
}

platform::HttpTransferResult CatalogServiceFixture::Get(
    const std::string& path, std::vector<std::string> headerLines) const {
    platform::HttpTransferRequest request;
    request.url = Base() + path;
    request.headerLines = std::move(headerLines);
    return platform::RunHttpTransfer(request, platform::HttpLimits{});
}

platform::HttpTransferResult CatalogServiceFixture::Post(
    const std::string& path, const std::string& body, std::vector<std::string> headerLines) const {
    platform::HttpTransferRequest request;
    request.url = Base() + path;
    request.verb = "POST";
    request.body = body;
    request.headerLines = std::move(headerLines);
    return platform::RunHttpTransfer(request, platform::HttpLimits{});
}

int CatalogServiceFixture::Connect(const char* from) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding a source address first makes the server see the connection as coming from that
    // loopback address instead of 127.0.0.1.
    if (from) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source), 0) << from;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(service_->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A test that goes wrong fails instead of hanging.
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

std::string CatalogServiceFixture::Raw(const std::string& request) const {
    const int fd = Connect();
    // MSG_NOSIGNAL keeps a server that has already closed from raising SIGPIPE in the test; the
    // whole request must go out in one send.
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string answer = ReadUntilClosed(fd);
    ::close(fd);
    return answer;
}

// Loops until recv gives 0, an orderly close, or -1, an error or the receive time-out set by
// Connect; only 0 sets closed to true, and the text read so far is returned either way.
std::string ReadUntilClosed(int fd, bool* closed) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed)
                *closed = n == 0;
            return text;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Counts each occurrence of the status-line prefix anywhere in the text, bodies included.
int AnswersIn(const std::string& text) {
    int count = 0;
    for (size_t at = text.find("HTTP/1.1 "); at != std::string::npos;
         at = text.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

std::string BodyOf(const std::string& answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

int StatusOf(const std::string& answer) {
    // Needs the prefix at the very start and at least the 12 characters of "HTTP/1.1 200"; the
    // code is characters 9 to 11.
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12)
        return 0;
    return std::stoi(answer.substr(9, 3));
}

}  // namespace vinylo::catalog::testing
