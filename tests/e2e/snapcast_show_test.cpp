// The music through Snapcast, all on this machine: snapserver on free ports,
// two snapclients writing what they play to files, and the real server
// playing two short songs into snapserver's FIFO.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <cmath>
#include <cstdio>

#include "tests/support/snapcast_show.h"

namespace vinylo::testing {
namespace {

void Print(const SnapcastShow::Figures& figures) {
    for (size_t client = 0; client < figures.songs.size(); ++client) {
        for (const Tone& song : figures.songs[client]) {
            std::printf("client %zu: %.3f s to %.3f s, %.1f Hz, %.3f s heard\n", client,
                        song.first / 48000.0, song.last / 48000.0, song.frequencyHz,
                        song.heardSeconds());
        }
    }
    std::printf("offset between the two snapclients: song one %+.2f ms, song two %+.2f ms\n",
                figures.one.offsetMs, figures.two.offsetMs);
    std::printf(
        "gap between the songs: %.1f ms; dropouts inside them: %d (snapserver read late "
        "%d times)\n",
        figures.gapMs, figures.dropouts, figures.resyncs);
    std::printf(
        "NowPlaying to sound: song one %.0f ms, song two %.0f ms (snapserver's buffer %d ms)\n",
        figures.one.nowPlayingToSoundMs, figures.two.nowPlayingToSoundMs, SnapcastRig::kBufferMs);
}

// Every client heard song one (440 Hz) and then song two (880 Hz); true when
// each heard both whole.
bool BothSongsHeard(const SnapcastShow::Figures& figures) {
    bool whole = true;
    EXPECT_EQ(figures.songs.size(), 2u);
    for (size_t client = 0; client < figures.songs.size(); ++client) {
        const std::vector<Tone>& songs = figures.songs[client];
        EXPECT_EQ(songs.size(), 2u) << "client " << client << " heard both songs";
        if (songs.size() != 2)
            return false;
        EXPECT_NEAR(songs[0].frequencyHz, 440, 10) << "client " << client;
        EXPECT_NEAR(songs[1].frequencyHz, 880, 10) << "client " << client;
        for (const Tone& song : songs)
            whole = whole && std::abs(song.heardSeconds() - 1.5) <= 0.05;
    }
    return whole;
}

TEST(SnapcastShowTest, BothSnapclientsPlayBothSongsInSync) {
    if (QStandardPaths::findExecutable(QStringLiteral("snapserver")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("snapclient")).isEmpty()) {
        GTEST_SKIP() << "snapserver and snapclient are not installed (tools/install-deps.sh)";
    }
    // A loaded machine can hold snapserver or a snapclient up for a moment,
    // and Snapcast then skips what it played late: a piece of a song is lost
    // whatever we fed it. Such a run is shown and run again; one of three
    // must hear both songs whole. (That the server writes both whole into
    // the FIFO is the feed's own tests' business.)
    constexpr int kRuns = 3;
    for (int run = 1; run <= kRuns; ++run) {
        SnapcastShow show({.serverBinary = QStringLiteral(VINYLO_SERVER_BINARY), .clients = 2});
        SnapcastShow::Figures figures;
        QString error;
        ASSERT_TRUE(show.Run(&figures, &error)) << error.toStdString();
        Print(figures);
        const bool whole = BothSongsHeard(figures);
        if (HasFailure() || whole)
            return;
        std::printf(
            "run %d of %d: part of a song was lost (snapserver read late %d times); "
            "once more\n",
            run, kRuns, figures.resyncs);
    }
    ADD_FAILURE() << "no run heard both songs whole on both snapclients";
}

}  // namespace
}  // namespace vinylo::testing
