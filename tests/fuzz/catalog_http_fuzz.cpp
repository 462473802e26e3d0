// The catalogue's HTTP face on any bytes a client may send on a connection:
// request lines, header lines, bodies, several requests in a row. The input
// goes to the real service on loopback (one song, a picture folder), the
// connection's sending side is closed, and the answer is read to its end.
// Properties: the service answers or closes (libFuzzer's timeout judges how
// soon) and stays up for the next connection; whatever it writes starts with
// an HTTP/1.1 status line; no handler fails (a 500 answer); nothing reads or
// writes out of bounds on the server's threads (the sanitizers watch those
// too).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/catalog_service.h"
#include "catalog/picture_store.h"
#include "catalog/song_library.h"
#include "tests/fuzz/fuzz_check.h"

using namespace vinylo::catalog;

namespace {

// A WAV file of a tenth of a second of silence: the song "a.wav", whose id
// (the start of the SHA-1 of its name) is 9663c5c9171e500d.
std::string SilentWav() {
    const uint32_t samples = 2205;
    std::string bytes = "RIFF....WAVEfmt ";
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(16, 4);     // format chunk size
    put(1, 2);      // PCM
    put(1, 2);      // mono
    put(22050, 4);  // samples per second
    put(44100, 4);  // bytes per second
    put(2, 2);      // bytes per frame
    put(16, 2);     // bits per sample
    bytes += "data";
    put(samples * 2, 4);
    bytes.append(samples * 2, '\0');
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<size_t>(i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    return bytes;
}

struct Catalogue {
    Catalogue() {
        vinylo::fuzz::EnsureApplication();  // the scan's end comes as a queued signal
        const std::string root = folder.path().toStdString() + "/library";
        QDir().mkpath(QString::fromStdString(root));
        std::ofstream(root + "/a.wav", std::ios::binary) << SilentWav();

        library = std::make_unique<SongLibrary>(root);
        QEventLoop loop;
        QObject::connect(library.get(), &SongLibrary::scanned, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        library->Rescan();
        loop.exec();
        if (library->index()->size() != 1) {
            std::fprintf(stderr, "catalog_http_fuzz: the song was not found\n");
            std::abort();
        }

        pictures =
            std::make_unique<PictureStore>(folder.path() + QStringLiteral("/pictures"), 4 << 20);
        CatalogService::Options options;
        options.limits.maxConnections = 4;
        options.limits.maxConnectionsPerPeer = 4;
        options.limits.requestTime = std::chrono::seconds(5);
        options.limits.stallTime = std::chrono::seconds(5);
        options.limits.idleTime = std::chrono::seconds(5);
        options.uploadsPerMinute = 1 << 30;
        service = std::make_unique<CatalogService>(*library, *pictures, options);
        if (!service->Start("127.0.0.1", 0))
            std::abort();
    }

    QTemporaryDir folder;
    std::unique_ptr<SongLibrary> library;
    std::unique_ptr<PictureStore> pictures;
    std::unique_ptr<CatalogService> service;
};

// Sends the bytes on a new connection, closes its sending side and returns
// all that comes back until the service closes it. libFuzzer's timer signal
// interrupts system calls now and then: they are simply made again. A service
// that never answers nor closes is caught by libFuzzer's timeout (and by the
// test's time limit in a build without libFuzzer).
std::string Exchange(int port, std::string_view request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int connected = -1;
    while (fd >= 0 && connected != 0) {
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (connected != 0 && errno == EISCONN)
            connected = 0;
        else if (connected != 0 && errno != EINTR && errno != EALREADY)
            break;
    }
    if (connected != 0) {
        std::fprintf(stderr, "catalog_http_fuzz: the service took no connection\n");
        std::abort();
    }
    // The service may answer and close before it has read everything.
    while (!request.empty()) {
        const ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        request.remove_prefix(static_cast<size_t>(n));
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

bool StartsWithStatusLine(std::string_view text) {
    return text.size() >= 13 && text.substr(0, 9) == "HTTP/1.1 " &&
           std::isdigit(static_cast<unsigned char>(text[9])) &&
           std::isdigit(static_cast<unsigned char>(text[10])) &&
           std::isdigit(static_cast<unsigned char>(text[11])) && text[12] == ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Catalogue* catalogue = new Catalogue;  // lives as long as the process
    const std::string answer = Exchange(
        catalogue->service->port(), std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer.empty() && !StartsWithStatusLine(answer)) {
        std::fprintf(stderr, "catalog_http_fuzz: an answer without a status line\n");
        std::abort();
    }
    // Bodies are JSON (line breaks escaped), pictures, or the song: a status
    // line is all that can follow a line break with these bytes.
    if (answer.starts_with("HTTP/1.1 500 ") ||
        answer.find("\r\nHTTP/1.1 500 ") != std::string::npos) {
        std::fprintf(stderr, "catalog_http_fuzz: a handler failed\n");
        std::abort();
    }
    return 0;
}
