/*
 * Checks that a song found through the catalogue's search can be played by the MpvPlayer. A WAV is
 * written into the library and the service is started. The first search hit's url goes to the
 * player unchanged. The test then waits for playback, checks the duration, seeks, and waits for
 * the song to end by itself. Audio goes to the "null" output, so no sound device is needed.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <nlohmann/json.hpp>

#include "platform/mpv_player.h"
#include "tests/catalog/catalog_service_fixture.h"
#include "tests/catalog/song_files.h"

namespace vinylo::catalog {
namespace {

using platform::Player;

class CatalogPlaybackTest : public testing::CatalogServiceFixture {};

// The server's road: the play URL of a search answer goes to the media engine
// as it is, which plays it and seeks in it.
TEST_F(CatalogPlaybackTest, TheMediaEnginePlaysAndSeeksASongOfTheCatalogue) {
    // The song is 4000 ms long, so the duration check below can allow 100 ms either way.
    testing::WriteWav(In("周杰伦/晴天.wav"), testing::SongTags{"晴天", "周杰伦", {}}, 4000);
    Start();
    // "qt" finds the song by the initials of its title's reading.
    const auto answer = nlohmann::json::parse(Post("/music/so/", "input=qt&page=1").body);
    const QString url = QString::fromStdString(answer["data"][0]["url"].get<std::string>());

    platform::MpvPlayerOptions options;
    options.audioOutput = QStringLiteral("null");
    QString error;
    auto player = platform::MpvPlayer::Create(options, &error);
    ASSERT_TRUE(player) << error.toStdString();
    player->play(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->state() == Player::State::Playing; }, 20000));
    EXPECT_NEAR(static_cast<double>(player->durationMs()), 4000.0, 100.0);
    // After the 3000 ms seek, about 1000 ms remain to play before the end the handler below waits
    // for.
    player->seek(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->positionMs() >= 3000; }, 20000));

    bool ended = false;
    // The handler is connected only after the seek has been seen to land, so the end it reports
    // must come from playing on to the end, with reason Finished.
    QObject::connect(player.get(), &Player::ended, player.get(),
                     [&](Player::EndReason reason, const QString&) {
                         EXPECT_EQ(reason, Player::EndReason::Finished);
                         ended = true;
                     });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
}

}  // namespace
}  // namespace vinylo::catalog
