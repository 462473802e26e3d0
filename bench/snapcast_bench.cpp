// The music through Snapcast beside the direct output, on this machine:
// the time from NowPlaying (at a guest) to the engine playing and to the
// sound at a snapclient, the offset between two snapclients, and the gap
// between two songs. Each figure is the median of the runs, with the range.
//
//   vinylo_snapcast_bench [--runs N]
//
// The direct output is libmpv's null output (no sound device here): its
// figures are when the engine starts playing; a sound card adds its own
// buffer (tens of milliseconds). snapserver runs with its 1000 ms buffer, the
// floor of its NowPlaying-to-sound time.
#include <QCoreApplication>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "tests/support/snapcast_show.h"

namespace {

using vinylo::testing::SnapcastRig;
using vinylo::testing::SnapcastShow;

struct Spread {
    double median = NAN;
    double low = NAN;
    double high = NAN;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

std::vector<double> Take(const std::vector<SnapcastShow::Figures>& runs,
                         const std::function<double(const SnapcastShow::Figures&)>& figure) {
    std::vector<double> values;
    for (const auto& run : runs)
        values.push_back(figure(run));
    return values;
}

void Row(const char* what, const Spread& direct, const Spread& snapcast, const char* goal) {
    auto cell = [](const Spread& spread) {
        static char text[4][64];
        static int next = 0;
        char* out = text[next++ % 4];
        if (std::isnan(spread.median))
            std::snprintf(out, 64, "%s", "-");
        else
            std::snprintf(out, 64, "%.1f (%.1f..%.1f)", spread.median, spread.low, spread.high);
        return out;
    };
    std::printf("%-34s %-24s %-24s %s\n", what, cell(direct), cell(snapcast), goal);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 3;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
        at >= 0 && at + 1 < arguments.size()) {
        runs = std::max(1, arguments[at + 1].toInt());
    }
    if (QStandardPaths::findExecutable(QStringLiteral("snapserver")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("snapclient")).isEmpty()) {
        std::fprintf(stderr, "snapserver and snapclient are needed (tools/install-deps.sh)\n");
        return 1;
    }

    std::vector<SnapcastShow::Figures> direct, snapcast;
    for (int i = 0; i < runs; ++i) {
        for (const bool isDirect : {true, false}) {
            SnapcastShow show({.serverBinary = QStringLiteral(VINYLO_SERVER_BINARY),
                               .clients = 2,
                               .direct = isDirect});
            SnapcastShow::Figures figures;
            QString error;
            if (!show.Run(&figures, &error)) {
                std::fprintf(stderr, "run %d (%s): %s\n", i + 1, isDirect ? "direct" : "Snapcast",
                             qPrintable(error));
                return 1;
            }
            (isDirect ? direct : snapcast).push_back(figures);
        }
    }

    using Figures = SnapcastShow::Figures;
    std::printf("two songs of 1.5 s, %d runs; milliseconds, median (range)\n\n", runs);
    std::printf("%-34s %-24s %-24s %s\n", "", "direct (null output)", "Snapcast, 2 clients",
                "goal");
    Row("NowPlaying to engine, song one",
        SpreadOf(Take(direct, [](const Figures& f) { return f.one.nowPlayingToEngineMs; })),
        SpreadOf(Take(snapcast, [](const Figures& f) { return f.one.nowPlayingToEngineMs; })), "");
    Row("NowPlaying to engine, song two",
        SpreadOf(Take(direct, [](const Figures& f) { return f.two.nowPlayingToEngineMs; })),
        SpreadOf(Take(snapcast, [](const Figures& f) { return f.two.nowPlayingToEngineMs; })), "");
    char floor[64];
    std::snprintf(floor, sizeof floor, "the buffer, %d ms, is the floor", SnapcastRig::kBufferMs);
    Row("NowPlaying to sound, song one", {},
        SpreadOf(Take(snapcast, [](const Figures& f) { return f.one.nowPlayingToSoundMs; })),
        floor);
    Row("NowPlaying to sound, song two", {},
        SpreadOf(Take(snapcast, [](const Figures& f) { return f.two.nowPlayingToSoundMs; })),
        "+ what was still queued of song one");
    const Spread offset = SpreadOf(Take(snapcast, [](const Figures& f) {
        return std::max(std::abs(f.one.offsetMs), std::abs(f.two.offsetMs));
    }));
    Row("offset between the clients", {}, offset, "under 5 ms");
    const Spread gapDirect = SpreadOf(Take(direct, [](const Figures& f) { return f.gapMs; }));
    const Spread gap = SpreadOf(Take(snapcast, [](const Figures& f) { return f.gapMs; }));
    Row("gap between the songs", gapDirect, gap, "under 100 ms beyond the buffer");
    const Spread dropouts =
        SpreadOf(Take(snapcast, [](const Figures& f) { return static_cast<double>(f.dropouts); }));
    const Spread resyncs =
        SpreadOf(Take(snapcast, [](const Figures& f) { return static_cast<double>(f.resyncs); }));
    Row("dropouts inside the songs", {}, dropouts, "0");
    Row("snapserver read late (resyncs)", {}, resyncs, "0 on a quiet machine");
    // A loaded machine holds a client up now and then: the verdict goes by
    // the median, and says in how many runs each figure met its goal.
    const auto within = [&](const std::function<bool(const Figures&)>& met) {
        return static_cast<int>(std::count_if(snapcast.begin(), snapcast.end(), met));
    };
    const int offsetMet = within([](const Figures& f) {
        return std::max(std::abs(f.one.offsetMs), std::abs(f.two.offsetMs)) < 5;
    });
    const int gapMet = within([](const Figures& f) { return f.gapMs < 100; });
    std::printf(
        "\noffset %s (under 5 ms in %d of %d runs), gap %s (under 100 ms in %d of %d runs)\n",
        offset.median < 5 ? "within the goal" : "MISSES the goal", offsetMet, runs,
        gap.median < 100 ? "within the goal" : "MISSES the goal", gapMet, runs);
    return 0;
}
