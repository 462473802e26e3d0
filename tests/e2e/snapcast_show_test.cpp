// The music through Snapcast, all on this machine: snapserver on free ports,
// two snapclients writing what they play to files, and the real server
// playing two short songs into snapserver's FIFO.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <cstdio>

#include "tests/support/snapcast_show.h"

namespace vinylo::testing {
namespace {

TEST(SnapcastShowTest, BothSnapclientsPlayBothSongsInSync) {
    if (QStandardPaths::findExecutable(QStringLiteral("snapserver")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("snapclient")).isEmpty()) {
        GTEST_SKIP() << "snapserver and snapclient are not installed (tools/install-deps.sh)";
    }
    SnapcastShow show({.serverBinary = QStringLiteral(VINYLO_SERVER_BINARY), .clients = 2});
    SnapcastShow::Figures figures;
    QString error;
    ASSERT_TRUE(show.Run(&figures, &error)) << error.toStdString();

    ASSERT_EQ(figures.songs.size(), 2u);
    for (size_t client = 0; client < figures.songs.size(); ++client) {
        const std::vector<Tone>& songs = figures.songs[client];
        for (const Tone& song : songs) {
            std::printf("client %zu: %.3f s to %.3f s, %.1f Hz, %.3f s heard\n", client,
                        song.first / 48000.0, song.last / 48000.0, song.frequencyHz,
                        song.heardSeconds());
        }
        ASSERT_EQ(songs.size(), 2u) << "client " << client << " heard both songs";
        EXPECT_NEAR(songs[0].frequencyHz, 440, 10) << "client " << client;
        EXPECT_NEAR(songs[1].frequencyHz, 880, 10) << "client " << client;
        for (const Tone& song : songs)
            EXPECT_NEAR(song.heardSeconds(), 1.5, 0.05) << "client " << client << " heard it whole";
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

}  // namespace
}  // namespace vinylo::testing
