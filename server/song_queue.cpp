#include "server/song_queue.h"

#include <QHostAddress>

#include "platform/gbk_text.h"
#include "platform/player.h"
#include "platform/web_media_url.h"
#include "protocol/client_messages.h"
#include "protocol/gbk.h"
#include "protocol/server_messages.h"
#include "protocol/wire_texts.h"

namespace vinylo::server {
namespace {

// A start that finds this many rows (its own included) warns that the queue
// runs low.
constexpr int kQueueLowRows = 4;

}  // namespace

SongQueue::SongQueue(SongQueueModel& songs, platform::Player* player, Broadcast broadcast,
                     int tickIntervalMs, const RoomLimits& limits, bool limitLoopback,
                     QObject* parent)
    : QObject(parent),
      songs_(songs),
      player_(player),
      broadcast_(std::move(broadcast)),
      limits_(limits),
      limitLoopback_(limitLoopback) {
    timer_.setObjectName(QStringLiteral("时钟1"));
    timer_.setInterval(tickIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &SongQueue::Tick);
    timer_.start();

    if (player_ != nullptr) {
        // From the event loop, never from inside play(): starting here cannot recurse.
        connect(player_, &platform::Player::ended, this, &SongQueue::OnSongEnded);
        connect(player_, &platform::Player::audioDeviceMissingChanged, this,
                &SongQueue::OnAudioDeviceMissing);
    }
}

void SongQueue::HandleMessage(protocol::ClientKind kind, const std::string& payload,
                              const QString& address) {
    switch (kind) {
        case protocol::ClientKind::SongRequest:
        case protocol::ClientKind::RepeatSongRequest: {
            // Without its separators there is no telling which text is the
            // URL: such a request is dropped rather than queued half read.
            auto request = protocol::ParseSongRequest(payload, kind);
            if (!request)
                return;
            QueuedSong song{
                .requester = std::move(request->nickname),
                .title = std::move(request->title),
                .singer = std::move(request->singer),
                .url = std::move(request->playUrl),
                .cover = std::move(request->coverUrl),
                .from = address,
            };
            if (const Refusal refusal = RefusalOf(song); !refusal.forLog.isEmpty()) {
                const QString requester = platform::FromGbk(protocol::CutGbk(song.requester, 64));
                const QString title = platform::FromGbk(protocol::CutGbk(song.title, 64));
                emit notice(QStringLiteral("拒绝 %1 的点歌：%2").arg(requester, refusal.forLog),
                            QStringLiteral("《%1》 %2").arg(title, address));
                TellRequester(song, QStringLiteral("没有加入队列：") + refusal.forRequester);
                return;
            }
            AddToQueue(std::move(song));
            // An idle server plays it now; the timer is only the watchdog.
            if (player_ != nullptr && !player_->isBusy())
                StartNextSong();
            return;
        }
        case protocol::ClientKind::CutSongRequest:
            CutSongRequest(protocol::ParseCutSongRequest(payload));
            return;
        default:
            return;
    }
}

void SongQueue::AddToQueue(QueuedSong song) {
    songs_.Append(std::move(song));
}

void SongQueue::CutSongRequest(const std::string& nickname) {
    if (player_ == nullptr || songs_.SongCount() == 0)
        return;
    StartNextSong();
    broadcast_(protocol::BuildSongCut(nickname));
}

void SongQueue::StartQueuedSong(int row) {
    if (player_ == nullptr)
        return;
    if (!songs_.HasRow(row) || DropUnplayable(row)) {
        StopMusic();
        return;
    }
    Play(row);
}

void SongQueue::StartNextSong() {
    if (player_ == nullptr)
        return;
    while (songs_.SongCount() > 0 && DropUnplayable(0)) {
    }
    if (songs_.SongCount() == 0) {
        StopMusic();
        return;
    }
    Play(0);
}

void SongQueue::Tick() {
    if (player_ == nullptr || player_->isBusy())
        return;
    StartNextSong();
}

void SongQueue::DeleteQueuedSong(int row) {
    songs_.RemoveSong(row);
}

void SongQueue::ClearQueue() {
    songs_.Clear();
}

void SongQueue::ShowPlayerUnavailable(const QString& reason) {
    SetStatus(QStringLiteral("播放器无法启动：点歌只排队，不播放"), reason);
}

SongQueue::Refusal SongQueue::RefusalOf(const QueuedSong& song) const {
    const std::size_t text = limits_.maxSongTextBytes;
    const std::size_t url = limits_.maxSongUrlBytes;
    if (song.requester.size() > text || song.title.size() > text || song.singer.size() > text ||
        song.url.size() > url || song.cover.size() > url) {
        return {QStringLiteral("内容过长"), QStringLiteral("歌名、歌手或地址太长")};
    }
    if (songs_.SongCount() >= limits_.maxQueuedSongs) {
        return {QStringLiteral("队列已满（%1 首）").arg(limits_.maxQueuedSongs),
                QStringLiteral("队列已满，已有%1首歌在等待").arg(limits_.maxQueuedSongs)};
    }
    const QString user = UserOf(song.from);
    int waiting = 0;
    for (int row = 0; row < songs_.SongCount(); ++row) {
        if (UserOf(songs_.SongAt(row).from) == user)
            ++waiting;
    }
    if (waiting >= limits_.maxSongsPerUser) {
        return {QStringLiteral("已有 %1 首在排队").arg(waiting),
                QStringLiteral("你已有%1首歌在等待").arg(waiting)};
    }
    return {};
}

void SongQueue::SetRequesterNotices(SendTo sendTo, std::string robotAvatarUrl) {
    sendTo_ = std::move(sendTo);
    robotAvatarUrl_ = std::move(robotAvatarUrl);
}

// The robot's line to the requester alone: "《title》" + what became of it.
// The title is cut, and the characters that would move the line's pieces
// for its reader ("<", ">", "|") are shown in their full-width forms.
void SongQueue::TellRequester(const QueuedSong& song, const QString& what) {
    if (!sendTo_ || song.from.isEmpty())
        return;
    QString title = platform::FromGbk(protocol::CutGbk(song.title, kToldTitleBytes));
    title.replace(QLatin1Char('<'), QChar(0xFF1C))
        .replace(QLatin1Char('>'), QChar(0xFF1E))
        .replace(QLatin1Char('|'), QChar(0xFF5C));
    sendTo_(song.from, protocol::BuildChatLine({
                           .avatarUrl = robotAvatarUrl_,
                           .nickname = protocol::wire::RobotNickname(),
                           .address = std::string(protocol::wire::kOperatorAddress),
                           .text = platform::ToGbk(QStringLiteral("《%1》%2").arg(title, what)),
                       }));
}

// A user is an IP address; on loopback, unless loopback is limited like any
// address, every connection is a user of its own (the demo, the tests).
QString SongQueue::UserOf(const QString& address) const {
    const QString ip = address.section(QLatin1Char(':'), 0, 0);
    if (!limitLoopback_ && QHostAddress(ip).isLoopback())
        return address;
    return ip;
}

// Removes `row` when it cannot be played, and tells its requester why: with
// a line in the log too when its URL is not web media (a row without a play
// URL goes silently there, as the designed timer drops it). True when it was
// removed.
bool SongQueue::DropUnplayable(int row) {
    const QueuedSong song = songs_.SongAt(row);
    if (song.url.empty()) {
        songs_.RemoveSong(row);
        TellRequester(song, QStringLiteral("无法播放：没有播放地址"));
        return true;
    }
    const platform::WebMediaUrl checked = platform::CheckWebMediaUrl(platform::FromGbk(song.url));
    if (checked.refusal.isEmpty())
        return false;
    emit notice(
        QStringLiteral("跳过 %1 点播的《%2》：%3")
            .arg(platform::FromGbk(song.requester), platform::FromGbk(song.title), checked.refusal),
        platform::FromGbk(song.url));
    songs_.RemoveSong(row);
    TellRequester(song, QStringLiteral("无法播放：") + checked.refusal);
    return true;
}

void SongQueue::Play(int row) {
    // One read of the row: what plays, what is announced and what is removed
    // are the same song.
    const QueuedSong song = songs_.SongAt(row);
    const bool queueLow = songs_.SongCount() == kQueueLowRows;
    player_->play(platform::FromGbk(song.url));
    currentSong_ = song;

    nowPlayingLine_ = platform::FromGbk(protocol::NowPlayingLine(song.requester, song.title));
    coverUrl_ = platform::FromGbk(song.cover);
    SetStatus(nowPlayingLine_, nowPlayingLine_);
    // The notices go out on every start, also when the line or the cover is
    // the same as the last one.
    emit songStarted();
    broadcast_(protocol::BuildNowPlaying(song.requester, song.title));
    if (queueLow)
        broadcast_(protocol::BuildQueueLow());
    broadcast_(protocol::BuildCoverPicture(song.cover));
    songs_.RemoveSong(row);
}

void SongQueue::StopMusic() {
    // The empty URL leaves the player without media; nothing is announced.
    currentSong_.reset();
    if (player_->state() != platform::Player::State::Idle)
        player_->play(QString());
}

void SongQueue::SetStatus(const QString& text, const QString& detail) {
    statusText_ = text;
    statusDetail_ = detail;
    emit statusChanged();
}

void SongQueue::OnSongEnded() {
    // The next song at once; the timer only catches what this misses.
    if (!player_->isBusy())
        StartNextSong();
}

void SongQueue::OnAudioDeviceMissing(bool missing) {
    if (!missing || toldAudioDeviceMissing_)
        return;
    toldAudioDeviceMissing_ = true;
    // Said once; the control bar's speaker keeps showing it.
    SetStatus(QStringLiteral("没有可用的音频设备：歌曲正在无声播放"), {});
}

}  // namespace vinylo::server
