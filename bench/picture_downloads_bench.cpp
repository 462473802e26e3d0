// The client's picture path (chat feed, fetcher, decoder) against hostile
// picture hosts on loopback, with the client's own download limits:
//  - slow host: 30 chat lines whose avatars come from one host that sends a
//    byte a second, then one line with an avatar from a quick host; prints
//    how long the quick avatar takes to reach the view.
//  - slow hosts: the same with 30 such hosts, one avatar each (and with 60:
//    more than the downloads that run at once).
//  - flood: 100 picture lines, each a distinct address of a 4090 x 4090 PNG
//    (about 50 KB on the wire); prints the time until every line has its
//    answer, the CPU time of the process meanwhile and its peak memory; then
//    the same with 3840 x 2160 PNG and 4090 x 4090 JPEG pictures, which are
//    shown.
//   vinylo_picture_downloads_bench [--only flood|flood-shown|slow-host|slow-hosts|
//                                         many-slow-hosts]
//                                  [--max-wait SECONDS] [--pictures N]
#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/chat_feed.h"
#include "client/chatview/chat_list.h"
#include "client/chatview/pop_chat_view.h"
#include "platform/fetch_url.h"
#include "tests/support/loopback_http_server.h"

namespace {

using vinylo::testing::HttpRequest;
using vinylo::testing::HttpResponse;
using vinylo::testing::LoopbackHttpServer;
using namespace vinylo;

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, std::strcmp(format, "JPEG") == 0 ? 85 : -1);
    return bytes;
}

long StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                .trimmed()
                .split(' ')
                .first()
                .toLong();
    }
    return -1;
}

// Starts the peak (VmHWM) afresh from the present size.
void ResetPeakRss() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const char* Option(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    }
    return fallback;
}

// A chat view and the feed that fills it, as in the client.
struct Chat {
    Chat() {
        host.resize(576, 302);
        view.Create(&host, 0, 0, 576, 302, 0, true);
        feed = std::make_unique<client::ChatFeed>(view, platform::kImageFetchLimits);
    }
    const client::ChatHistory& list() { return view.history(); }

    QWidget host;
    client::PopChatView view;
    std::unique_ptr<client::ChatFeed> feed;
};

// Runs the event loop until pred holds, looking each time the feed fills an
// item in (no polling: the figures count the process's CPU time), or until
// maxSeconds have passed. Whether pred holds.
template <typename Pred>
bool WaitFor(client::ChatFeed& feed, Pred pred, double maxSeconds) {
    if (pred())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&feed, &client::ChatFeed::imagesArrived, &loop, [&] {
        if (pred())
            loop.quit();
    });
    deadline.start(static_cast<int>(maxSeconds * 1000));
    loop.exec();
    return pred();
}

HttpResponse Dripping() {
    HttpResponse response;
    response.body = Encoded(QImage(40, 40, QImage::Format_RGB32), "PNG").toStdString();
    response.drip = std::chrono::seconds(1);
    return response;
}

// Adds the slow lines, then the quick one; the seconds until the quick
// avatar is in the view, or -1 past maxWait.
double QuickAvatarWait(const std::vector<std::string>& slowAvatars, double maxWait) {
    const std::string avatar = Encoded(QImage(40, 40, QImage::Format_RGB32), "PNG").toStdString();
    LoopbackHttpServer quick([&](const HttpRequest&) {
        HttpResponse response;
        response.body = avatar;
        return response;
    });
    Chat chat;
    for (size_t i = 0; i < slowAvatars.size(); ++i)
        chat.feed->AddText(QStringLiteral("慢"), slowAvatars[i], QStringLiteral("第%1行").arg(i),
                           false);
    QElapsedTimer clock;
    clock.start();
    chat.feed->AddText(QStringLiteral("快"), quick.Url("/quick.png"), QStringLiteral("快"), false);
    const int index = chat.list().count() - 1;
    if (!WaitFor(
            *chat.feed, [&] { return !chat.list().at(index).avatar.isEmpty(); }, maxWait))
        return -1;
    return clock.elapsed() / 1000.0;
}

void PrintWait(const char* what, double seconds, double maxWait) {
    if (seconds < 0)
        std::printf("  %-44s not within %.0f s\n", what, maxWait);
    else
        std::printf("  %-44s %.2f s\n", what, seconds);
}

void SlowHost(double maxWait) {
    LoopbackHttpServer slow([](const HttpRequest&) { return Dripping(); });
    std::vector<std::string> avatars;
    for (int i = 0; i < 30; ++i)
        avatars.push_back(slow.Url("/a" + std::to_string(i) + ".png"));
    PrintWait("quick avatar after 30 from one slow host", QuickAvatarWait(avatars, maxWait),
              maxWait);
}

void SlowHosts(int count, double maxWait) {
    std::vector<std::unique_ptr<LoopbackHttpServer>> hosts;
    std::vector<std::string> avatars;
    for (int i = 0; i < count; ++i) {
        hosts.push_back(
            std::make_unique<LoopbackHttpServer>([](const HttpRequest&) { return Dripping(); }));
        avatars.push_back(hosts.back()->Url("/a.png"));
    }
    const std::string what =
        "quick avatar after " + std::to_string(count) + " slow hosts, one each";
    PrintWait(what.c_str(), QuickAvatarWait(avatars, maxWait), maxWait);
}

void Flood(int pictures, const char* format, QSize size) {
    QImage big(size, QImage::Format_RGB32);
    big.fill(QColor(40, 120, 200));
    QPainter(&big).fillRect(QRect(1000, 1000, 800, 600), QColor(240, 180, 60));
    const std::string bytes = Encoded(big, format).toStdString();
    big = QImage();
    LoopbackHttpServer host([&](const HttpRequest&) {
        HttpResponse response;
        response.body = bytes;
        return response;
    });
    Chat chat;
    QApplication::processEvents();
    const long rssBefore = StatusKb("VmRSS:");
    ResetPeakRss();
    const double cpuBefore = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    const int first = chat.list().count();
    for (int i = 0; i < pictures; ++i)
        chat.feed->AddPicture(QStringLiteral("图"), "", host.Url("/p" + std::to_string(i)), false);
    WaitFor(
        *chat.feed, [&] { return chat.feed->downloading() == 0; }, 600);
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpuBefore;
    const long peak = StatusKb("VmHWM:");
    int shown = 0;
    for (int i = first; i < chat.list().count(); ++i)
        shown += chat.list().at(i).picture.isEmpty() ? 0 : 1;
    std::printf("  flood: %d distinct %d x %d %s, %.0f KB each, shown within 200 x 150\n", pictures,
                size.width(), size.height(), format, bytes.size() / 1024.0);
    std::printf("    all answered after      %.2f s\n", wall);
    std::printf("    CPU time (all threads)  %.2f s (%.1f cores on average)\n", cpu,
                wall > 0 ? cpu / wall : 0.0);
    std::printf("    peak memory (VmHWM)     %.0f MB (%.0f MB before the flood)\n", peak / 1024.0,
                rssBefore / 1024.0);
    std::printf("    pictures shown          %d of %d\n", shown, pictures);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string only = Option(argc, argv, "--only", "");
    const double maxWait = std::atof(Option(argc, argv, "--max-wait", "150"));
    const int pictures = std::atoi(Option(argc, argv, "--pictures", "100"));
    std::printf("picture downloads bench (the client's download limits)\n");
    if (only.empty() || only == "flood")
        Flood(pictures, "PNG", QSize(4090, 4090));
    // Large pictures the view still shows: the decoder's share of the cores.
    if (only.empty() || only == "flood-shown") {
        Flood(pictures, "PNG", QSize(3840, 2160));
        Flood(pictures, "JPEG", QSize(4090, 4090));
    }
    if (only.empty() || only == "slow-host")
        SlowHost(maxWait);
    if (only.empty() || only == "slow-hosts")
        SlowHosts(30, maxWait);
    if (only.empty() || only == "many-slow-hosts")
        SlowHosts(60, maxWait);
    return 0;
}
