// The media engine plays web media only: a URL that names a local file or
// device is never opened, whether it comes straight from a request or from
// a remote page (a playlist, a redirect). The local song file is watched with
// inotify, which sees every open however the file system keeps access times.
#include <sys/inotify.h>
#include <unistd.h>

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
#include "tests/support/player_printing.h"
#include "tests/support/sine_wav.h"

namespace vinylo::platform {
namespace {

using namespace std::chrono_literals;
using State = Player::State;
using EndReason = Player::EndReason;

constexpr int kDeadlineMs = 20000;

TEST(IsWebMediaUrlTest, AcceptsHttpAndHttpsWithAHostOnly) {
    const struct {
        const char* url;
        bool web;
    } cases[] = {
        {"http://127.0.0.1:8000/song.mp3", true},
        {"https://music.example/a/b.m4a?sig=1&t=2", true},
        {"HTTP://127.0.0.1/Song.MP3", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"/dev/zero", false},
        {"song.mp3", false},
        {"http:/etc/passwd", false},
        {"http:song.mp3", false},
        {"http://", false},
        {" http://127.0.0.1/a.mp3", false},
        {"http://127.0.0.1/a.mp3\n/etc/passwd", false},
        {"edl://%10%/etc/passwd", false},
        {"av://lavfi:sine", false},
        {"lavf://file:/etc/passwd", false},
        {"fd://0", false},
        {"memory://abc", false},
        {"ytdl://https://example/watch", false},
        {"smb://host/share/a.mp3", false},
        {"ftp://127.0.0.1/a.mp3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsWebMediaUrl(QString::fromUtf8(c.url)), c.web);
    }
}

// Counts every open of the files in one folder.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(
            inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS), 0);
    }
    ~OpenWatch() { ::close(fd_); }

    int Events() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return events_;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                ++events_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_ = -1;
    int events_ = 0;
};

class MpvPlayerMediaUrlTest : public ::testing::Test {
protected:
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
        options.audioOutput = QStringLiteral("null");
        QString error;
        player_ = MpvPlayer::Create(options, &error);
        ASSERT_TRUE(player_) << error.toStdString();
    }

    testing::HttpResponse Answer(const testing::HttpRequest& request) const {
        const std::string local = localSong_.toStdString();
        testing::HttpResponse response;
        response.headers = {{"Content-Type", "audio/x-mpegurl"}};
        if (request.target == "/local.m3u") {
            response.body = "#EXTM3U\n#EXTINF:1,song\nfile://" + local + "\n";
        } else if (request.target == "/path.m3u") {
            response.body = local + "\n";
        } else if (request.target == "/web.m3u") {
            response.body = "#EXTM3U\n" + server_.Url("/song.wav") + "\n";
        } else if (request.target == "/moved.wav") {
            response.status = 302;
            response.reason = "Found";
            response.headers = {{"Location", "file://" + local}};
        } else {
            return testing::ServeSong(request, {{"/song.wav", testing::SineWav(300ms)}});
        }
        return response;
    }

    // Plays `url` and waits for its end; the reason it ended.
    EndReason PlayToEnd(const QString& url) {
        std::optional<EndReason> end;
        QObject context;
        QObject::connect(player_.get(), &Player::ended, &context,
                         [&](EndReason reason, const QString&) { end = reason; });
        player_->play(url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, kDeadlineMs))
            << url.toStdString();
        return end.value_or(EndReason::Finished);
    }

    QTemporaryDir folder_;
    QString localSong_;
    std::unique_ptr<OpenWatch> watch_;
    testing::LoopbackHttpServer server_{
        [this](const testing::HttpRequest& r) { return Answer(r); }};
    std::unique_ptr<MpvPlayer> player_;
};

TEST_F(MpvPlayerMediaUrlTest, NeverOpensALocalFileNamedByARequestOrByARemotePage) {
    const QString local = localSong_;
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
    EXPECT_EQ(watch_->Events(), 0) << "the local song was opened";

    // Not vacuous: web media plays, a remote playlist of web media too, and
    // the watch does see an open of the file.
    EXPECT_EQ(PlayToEnd(web + QStringLiteral("/song.wav")), EndReason::Finished);
    EXPECT_EQ(PlayToEnd(web + QStringLiteral("/web.m3u")), EndReason::Finished);
    EXPECT_EQ(watch_->Events(), 0);
    QFile opened(local);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_GT(watch_->Events(), 0);
}

}  // namespace
}  // namespace vinylo::platform
