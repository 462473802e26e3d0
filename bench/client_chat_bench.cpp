// One client in a busy room: a loopback peer plays the server and sends
// 5,000 chat lines (all with the same avatar) and 200 pictures of
// 2000 x 1500 from a loopback picture host. Prints the client's peak
// memory, the time from a block's arrival to its bubble in the view and to
// its picture, and the longest stall of the GUI thread (the worst lateness
// of a 1 ms heartbeat).
//   vinylo_client_chat_bench [--lines N] [--pictures N] [--gap-us N]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "client/chat_feed.h"
#include "client/chatview/chat_list.h"
#include "client/client_instance.h"
#include "client/server_connection.h"
#include "platform/client_socket.h"
#include "platform/fake_tray_icon.h"
#include "protocol/gbk.h"
#include "protocol/server_messages.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wire_listener.h"

namespace {

using Clock = std::chrono::steady_clock;
using vinylo::testing::HttpRequest;
using vinylo::testing::HttpResponse;

// Writes the image into an in-memory buffer in the named format at quality 85, which sets the JPEG
// compression level; the bytes are returned as the buffer left them.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

// Paints a diagonal blue-to-orange gradient and then 60 coloured rectangles, so the encoded file
// carries detail rather than one flat fill; the modulo keeps every rectangle's corner inside the
// image, e.g. i = 30 on 100 x 100 starts at (2910 % 100, 1590 % 100) = (10, 90).
QImage Photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 90, 200));
    gradient.setColorAt(1, QColor(240, 180, 60));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 60; ++i)
        painter.fillRect(QRect((i * 97) % width, (i * 53) % height, 120, 80),
                         QColor((i * 37) % 255, (i * 91) % 255, (i * 13) % 255));
    return image;
}

// Peak resident set size in kB, read from the VmHWM line, e.g. "VmHWM:   123456 kB" gives 123456;
// returns -1 when the file cannot be opened or has no such line.
long PeakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Nearest-rank percentile on a sorted copy: the index is p times the count, truncated and clamped
// to the last element, so with 200 values p = 0.99 picks index 198 and p = 1.0 picks 199, the
// maximum; an empty list gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    return values[index];
}

// Takes the value after the first argument equal to name; the loop stops one short of the end, so
// a trailing flag with no value falls back, and a non-numeric value becomes 0 through atoi.
int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, because the platform plugin is chosen then; the offscreen
    // one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication adopts the environment's locale, so the numeric category is put back to C to
    // keep a dot as the decimal point in the printf output below.
    std::setlocale(LC_NUMERIC, "C");
    const int lines = Option(argc, argv, "--lines", 5000);
    const int pictures = Option(argc, argv, "--pictures", 200);
    const int gapUs = Option(argc, argv, "--gap-us", 3000);

    // Each picture is encoded once; the host answers /avatar.png with the PNG and every other path
    // with the same JPEG, so each /pN.jpg is a distinct URL with identical bytes.
    const std::string avatar = Encoded(Photo(100, 100), "PNG").toStdString();
    const std::string photo = Encoded(Photo(2000, 1500), "JPEG").toStdString();
    vinylo::testing::LoopbackHttpServer host([&](const HttpRequest& request) {
        HttpResponse response;
        response.body = request.target == "/avatar.png" ? avatar : photo;
        return response;
    });

    using namespace vinylo;
    client::ClientInstance::Options options;
    options.makeTray = [] { return std::make_unique<platform::FakeTrayIcon>(); };
    options.trayAvailable = false;
    client::ClientInstance client(options);
    client.Start();

    testing::WireListener listener;
    client.settings().SetServerIp(QStringLiteral("127.0.0.1"));
    client.settings().SetServerPort(QString::number(listener.port()));
    client.connection().ConnectToServer(false);
    std::unique_ptr<testing::WireClient> peer;
    // Accept runs on its own thread because the client's connect only progresses while this thread
    // spins the event loop; if Accept times out after 5 s, peer stays null and the bench exits
    // with 1.
    std::thread accept([&] { peer = listener.Accept(std::chrono::seconds(5)); });
    while (!client.socket().IsConnected())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    accept.join();
    if (!peer) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }

    // The GUI thread's heartbeat.
    QElapsedTimer clock;
    clock.start();
    // Lateness of a beat is the gap since the previous beat minus the 1 ms period, e.g. a beat
    // 18.5 ms after the last counts as 17.5 ms; slightly early beats give small negative values.
    qint64 lastBeat = clock.nsecsElapsed();
    double worstStallMs = 0;
    std::vector<double> stalls;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = (now - lastBeat) / 1e6 - 1.0;
        worstStallMs = std::max(worstStallMs, late);
        stalls.push_back(late);
        lastBeat = now;
    });
    heartbeat.start(1);

    // From a message's send on the loopback peer to its bubble in the view:
    // every message names its number (the text of a line, the nickname of a
    // picture).
    std::vector<std::atomic<qint64>> sentAt(static_cast<size_t>(lines + pictures));
    std::vector<double> toBubbleMs;
    const client::ChatHistory& view = client.models().chat;
    int blocks = 0;
    QObject::connect(&client.socket(), &platform::ClientSocket::dataArrived,
                     [&](const QByteArray&) { ++blocks; });
    // Takes the newest item in the view as the one just shown and reads its number as the text
    // after the first '#', e.g. the nickname "阿杰#57" gives 57; items without a valid in-range
    // number add no sample.
    QObject::connect(&client.feed(), &client::ChatFeed::messageShown, [&] {
        const auto& item = view.at(view.count() - 1);
        const QString& number =
            item.kind == client::ChatItemKind::Text ? item.content : item.nickname;
        bool ok = false;
        const int index = number.section(QLatin1Char('#'), 1, 1).toInt(&ok);
        if (ok && index >= 0 && static_cast<size_t>(index) < sentAt.size())
            toBubbleMs.push_back((clock.nsecsElapsed() - sentAt[static_cast<size_t>(index)]) / 1e6);
    });

    const int total = lines + pictures;
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        const std::string avatarUrl = host.Url("/avatar.png");
        // A picture takes the place of every every-th message: with 5000 lines and 200 pictures,
        // total is 5200 and every is 26, so messages 25, 51, ... 5199 are the 200 pictures; with
        // no pictures every exceeds total and the picture branch never runs.
        const int every = pictures > 0 ? std::max(1, total / pictures) : total + 1;
        int pictureCount = 0;
        for (int i = 0; i < total; ++i) {
            std::string message;
            if (i % every == every - 1 && pictureCount < pictures) {
                message = protocol::BuildPictureLine(
                    {host.Url("/p" + std::to_string(pictureCount++) + ".jpg"), avatarUrl,
                     protocol::Utf8ToGbk("阿杰#") + std::to_string(i)});
            } else {
                message = protocol::BuildChatLine(
                    {avatarUrl, protocol::Utf8ToGbk("小明"), "127.0.0.1",
                     protocol::Utf8ToGbk("今晚的歌单真不错，大家继续点歌吧 #") +
                         std::to_string(i)});
            }
            // Stamped before Send, so the measured time to the bubble includes the write itself
            // and the loopback trip.
            sentAt[static_cast<size_t>(i)] = clock.nsecsElapsed();
            peer->Send(message);
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
        }
        sent = true;
    });

    const qint64 started = clock.nsecsElapsed();
    // Runs until the sender has finished and the feed has no picture downloads left; the 20 ms cap
    // on each wait lets the loop re-check the sender's flag even when no event arrives.
    while (!sent || client.feed().downloading() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    sender.join();
    // One more pass delivers events queued after the last download finished, before the wall time
    // is taken.
    QApplication::processEvents();
    const double seconds = (clock.nsecsElapsed() - started) / 1e9;
    heartbeat.stop();

    // A picture item counts as shown only once its image has been filled in.
    int shownPictures = 0;
    for (int i = 0; i < view.count(); ++i) {
        const auto& item = view.at(i);
        if (item.kind == client::ChatItemKind::Picture && !item.picture.isEmpty())
            ++shownPictures;
    }
    std::printf(
        "client chat bench: %d lines + %d pictures (2000 x 1500 JPEG), one avatar, %d us apart\n",
        lines, pictures, gapUs);
    std::printf(
        "  blocks received        %d of %d (two messages read as one are dropped, as designed)\n",
        blocks, total);
    std::printf("  items in the view      %d, pictures shown %d\n", view.count(), shownPictures);
    std::printf("  arrival -> bubble      median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                Percentile(toBubbleMs, 0.5), Percentile(toBubbleMs, 0.99),
                Percentile(toBubbleMs, 1.0));
    std::printf(
        "  GUI stalls             p99 %.2f ms, longest %.2f ms, %zu over 16 ms "
        "(a 1 ms heartbeat's lateness)\n",
        Percentile(stalls, 0.99), worstStallMs,
        static_cast<size_t>(
            std::count_if(stalls.begin(), stalls.end(), [](double ms) { return ms > 16; })));
    // Chat store images in decimal megabytes, while the peak memory line below divides kB by 1024.
    std::printf("  images in chat store   %.1f MB\n", view.imageBytes() / 1e6);
    std::printf("  peak memory (VmHWM)    %.1f MB\n", PeakRssKb() / 1024.0);
    std::printf("  wall time              %.1f s\n", seconds);
    return 0;
}
