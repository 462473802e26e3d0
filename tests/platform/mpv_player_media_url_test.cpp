// The media engine plays web media only: a URL that names a local file or
// device is never opened, whether it comes straight from a request or from
// a remote page (a playlist, a redirect). The local song file is watched with
// inotify, which sees every open however the file system keeps access times.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "platform/mpv_player.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/open_watch.h"
#include "tests/support/player_printing.h"
#include "tests/support/sine_wav.h"

namespace vinylo::platform {
namespace {

using namespace std::chrono_literals;
using State = Player::State;
using EndReason = Player::EndReason;

// Every wait in this file gives up after 20 seconds, long enough for a slow machine to fetch, load
// and play a short generated song.
constexpr int kDeadlineMs = 20000;

// Song URLs come from search answers as people and pages write them: a
// blank, braces, "^", a quote or a stray "%" do not make a URL any less
// web media. The engine gets them percent-encoded; what is refused says why.
TEST(IsWebMediaUrlTest, AcceptsHttpAndHttpsWithAHostOnly) {
    // Each case pairs an input with the exact URL the engine must receive, or with null and a
    // piece of text the refusal must contain; accepted cases leave the reason unset.
    const struct {
        const char* url;
        const char* engineUrl;  // null: refused
        const char* reason = "";
    } cases[] = {
        {"http://127.0.0.1:8000/song.mp3", "http://127.0.0.1:8000/song.mp3"},
        {"https://music.example/a/b.m4a?sig=1&t=2", "https://music.example/a/b.m4a?sig=1&t=2"},
        {"HTTP://127.0.0.1/Song.MP3", "http://127.0.0.1/Song.MP3"},
        {"http://127.0.0.1:8000/a b.wav", "http://127.0.0.1:8000/a%20b.wav"},
        {"http://127.0.0.1/x{1}^.wav", "http://127.0.0.1/x%7B1%7D%5E.wav"},
        {"http://127.0.0.1/\"q\".mp3", "http://127.0.0.1/%22q%22.mp3"},
        {"http://127.0.0.1/100%.mp3?a=5%", "http://127.0.0.1/100%25.mp3?a=5%25"},
        {"http://127.0.0.1/already%20encoded.mp3", "http://127.0.0.1/already%20encoded.mp3"},
        {"http://127.0.0.1/晴天.mp3", "http://127.0.0.1/%E6%99%B4%E5%A4%A9.mp3"},
        {"", nullptr, "不是 http 或 https 地址"},
        {"file:///etc/passwd", nullptr, "不是 http 或 https 地址"},
        {"FILE:///etc/passwd", nullptr, "不是 http 或 https 地址"},
        {"/dev/zero", nullptr, "不是 http 或 https 地址"},
        {"song.mp3", nullptr, "不是 http 或 https 地址"},
        {"http:/etc/passwd", nullptr, "不是 http 或 https 地址"},
        {"http:song.mp3", nullptr, "不是 http 或 https 地址"},
        {" http://127.0.0.1/a.mp3", nullptr, "不是 http 或 https 地址"},
        {"edl://%10%/etc/passwd", nullptr, "不是 http 或 https 地址"},
        {"av://lavfi:sine", nullptr, "不是 http 或 https 地址"},
        {"lavf://file:/etc/passwd", nullptr, "不是 http 或 https 地址"},
        {"fd://0", nullptr, "不是 http 或 https 地址"},
        {"memory://abc", nullptr, "不是 http 或 https 地址"},
        {"ytdl://https://example/watch", nullptr, "不是 http 或 https 地址"},
        {"smb://host/share/a.mp3", nullptr, "不是 http 或 https 地址"},
        {"ftp://127.0.0.1/a.mp3", nullptr, "不是 http 或 https 地址"},
        {"http://", nullptr, "没有主机名"},
        {"http:///song.mp3", nullptr, "没有主机名"},
        {"http://127.0.0.1/a.mp3\n/etc/passwd", nullptr, "含有控制字符"},
        {"http://127.0.0.1/a\x7f.mp3", nullptr, "含有控制字符"},
        {"http://exa mple/a.mp3", nullptr, "无法解析"},
        {"http://127.0.0.1:99999/a.mp3", nullptr, "无法解析"},
    };
    // Both entry points see the same input: IsWebMediaUrl must agree with whether CheckWebMediaUrl
    // produced an engine URL, so a difference between the two fails here.
    for (const auto& c : cases) {
        // Tags each failure below with the input URL, so a failing expectation names the case it
        // came from.
        SCOPED_TRACE(c.url);
        const WebMediaUrl checked = CheckWebMediaUrl(QString::fromUtf8(c.url));
        EXPECT_EQ(IsWebMediaUrl(QString::fromUtf8(c.url)), c.engineUrl != nullptr);
        // The result holds exactly one of the two fields: an accepted URL carries no refusal text,
        // and a refused one carries no engine URL.
        if (c.engineUrl) {
            EXPECT_EQ(checked.engineUrl, QString::fromUtf8(c.engineUrl));
            EXPECT_TRUE(checked.refusal.isEmpty()) << checked.refusal.toStdString();
        } else {
            EXPECT_TRUE(checked.engineUrl.isEmpty()) << checked.engineUrl.toStdString();
            // Refusals are matched by containment, so the message may say more than the expected
            // reason as long as it includes it.
            EXPECT_TRUE(checked.refusal.contains(QString::fromUtf8(c.reason)))
                << checked.refusal.toStdString();
        }
    }
}

using testing::OpenWatch;

// A temporary folder with a half-second local WAV watched for opens, a loopback HTTP server whose
// pages point back at that file, and a silent player.
class MpvPlayerMediaUrlTest : public ::testing::Test {
protected:
    // The song is written and closed before the watch is created, so writing it is not counted
    // among the opens the test checks.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        localSong_ = folder_.filePath(QStringLiteral("song.wav"));
        QFile file(localSong_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string wav = testing::SineWav(500ms);
        file.write(wav.data(), static_cast<qint64>(wav.size()));
        file.close();
        watch_ = std::make_unique<OpenWatch>(folder_.path());

        MpvPlayerOptions options;
        // The null audio output keeps the test silent and independent of any sound hardware on the
        // machine.
        options.audioOutput = QStringLiteral("null");
        QString error;
        player_ = MpvPlayer::Create(options, &error);
        ASSERT_TRUE(player_) << error.toStdString();
    }

    // Two playlists name the local file (as a file URL and as a bare path), one lists only web
    // media, and a 302 points at the file; every other target goes to the song server.
    testing::HttpResponse Answer(const testing::HttpRequest& request) const {
        const std::string local = localSong_.toStdString();
        testing::HttpResponse response;
        response.headers = {{"Content-Type", "audio/x-mpegurl"}};
        if (request.target == "/local.m3u") {
            response.body = "#EXTM3U\n#EXTINF:1,song\nfile://" + local + "\n";
        } else if (request.target == "/path.m3u") {
            response.body = local + "\n";
        } else if (request.target == "/web.m3u") {
            // The one playlist naming only web media: the loopback server's own song, so the
            // engine should follow it to a finish.
            response.body = "#EXTM3U\n" + server_.Url("/song.wav") + "\n";
        } else if (request.target == "/moved.wav") {
            response.status = 302;
            response.reason = "Found";
            // Replacing the headers drops the playlist content type; the redirect carries only the
            // Location of the local file.
            response.headers = {{"Location", "file://" + local}};
        } else {
            // The second path is the percent-encoded form of "/a b{1}^.wav", so that song is found
            // only if the engine received the encoded URL.
            return testing::ServeSong(request, {{"/song.wav", testing::SineWav(300ms)},
                                                {"/a%20b%7B1%7D%5E.wav", testing::SineWav(300ms)}});
        }
        return response;
    }

    // Plays `url` and waits for its end; the reason it ended.
    EndReason PlayToEnd(const QString& url) {
        // The connection's receiver is a QObject local to this call, so it is undone on return and
        // a later call cannot write into this call's finished optional.
        std::optional<EndReason> end;
        QObject context;
        QObject::connect(player_.get(), &Player::ended, &context,
                         [&](EndReason reason, const QString&) { end = reason; });
        player_->play(url);
        // On timeout the expectation fails but the method still returns, falling back to Finished,
        // which makes a caller's Failed check fail too rather than touch an empty optional.
        EXPECT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, kDeadlineMs))
            << url.toStdString();
        return end.value_or(EndReason::Finished);
    }

    QTemporaryDir folder_;
    QString localSong_;
    std::unique_ptr<OpenWatch> watch_;
    // The handler reads localSong_ and server_ at request time, after SetUp has set the path.
    testing::LoopbackHttpServer server_{
        [this](const testing::HttpRequest& r) { return Answer(r); }};
    // Declared last, the player is destroyed first, before the server it may still be fetching
    // from and before the folder is removed.
    std::unique_ptr<MpvPlayer> player_;
};

// Each of the six ways a local file could reach the engine must end as Failed with the player
// Stopped, and the watch must count no open of the song across all of them.
TEST_F(MpvPlayerMediaUrlTest, NeverOpensALocalFileNamedByARequestOrByARemotePage) {
    const QString local = localSong_;
    // An empty path gives the server's base URL, to which each case appends its target.
    const QString web = QString::fromStdString(server_.Url(""));
    const std::pair<const char*, QString> cases[] = {
        {"file URL", QStringLiteral("file://") + local},
        {"bare path", local},
        {"device", QStringLiteral("/dev/zero")},
        {"remote playlist naming a file URL", web + QStringLiteral("/local.m3u")},
        {"remote playlist naming a path", web + QStringLiteral("/path.m3u")},
        {"redirect to a file URL", web + QStringLiteral("/moved.wav")},
    };
    for (const auto& [name, url] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PlayToEnd(url), EndReason::Failed);
        EXPECT_EQ(player_->state(), State::Stopped);
    }
    // Checked once after the loop, so the single count covers all six cases.
    EXPECT_EQ(watch_->Events(), 0) << "the local song was opened";

    // Not vacuous: web media plays, a remote playlist of web media too, and
    // the watch does see an open of the file.
    EXPECT_EQ(PlayToEnd(web + QStringLiteral("/song.wav")), EndReason::Finished);
    // A remote playlist of web media must still play through, so Failed above comes from the local
    // entries, not from playlists as such.
    EXPECT_EQ(PlayToEnd(web + QStringLiteral("/web.m3u")), EndReason::Finished);
    // Playing web media, directly or through a playlist, leaves the local song unopened as well.
    EXPECT_EQ(watch_->Events(), 0);
    QFile opened(local);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // Opening the file here must raise the count, which shows the watch would have seen an open
    // made by the engine.
    EXPECT_GT(watch_->Events(), 0);
}

// A song whose address a person wrote, blank and braces included, plays.
TEST_F(MpvPlayerMediaUrlTest, PlaysAWebSongWhoseAddressNeedsEncoding) {
    const QString web = QString::fromStdString(server_.Url(""));
    // Given raw, with a blank, braces and a caret; the server knows only the encoded path, so
    // Finished shows the engine received the encoded URL.
    EXPECT_EQ(PlayToEnd(web + QStringLiteral("/a b{1}^.wav")), EndReason::Finished);
    // url() reports the address as the caller gave it, not the encoded form the engine was handed.
    EXPECT_EQ(player_->url(), web + QStringLiteral("/a b{1}^.wav")) << "kept as it was given";
}

}  // namespace
}  // namespace vinylo::platform
