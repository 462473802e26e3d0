#include "server/song_queue.h"

#include <QHostAddress>

#include "platform/gbk_text.h"
#include "platform/player.h"
#include "protocol/client_messages.h"
#include "protocol/gbk.h"
#include "protocol/server_messages.h"
#include "protocol/wire_texts.h"
#include "server/fair_share.h"
#include "server/online_users_model.h"

namespace vinylo::server {
namespace {

// A start that finds this many rows (its own included) warns that the queue
// runs low.
constexpr int kQueueLowRows = 4;

// The longest voter's name a robot's line names, in GBK bytes.
constexpr std::size_t kToldNameBytes = 32;

// A text from a client as the robot names it: cut, and "<", ">", "|" in
// their full-width forms, so the line reads whole.
QString Told(const std::string& gbk, std::size_t bytes) {
    QString text = platform::FromGbk(protocol::CutGbk(gbk, bytes));
    text.replace(QLatin1Char('<'), QChar(0xFF1C))
        .replace(QLatin1Char('>'), QChar(0xFF1E))
        .replace(QLatin1Char('|'), QChar(0xFF5C));
    return text;
}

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
        connect(player_, &platform::Player::stateChanged, this, &SongQueue::OnPlayerState);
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
            if (Rules().fairQueue)
                TakeOverOrphans(song);
            Refusal refusal = RefusalOf(song);
            if (refusal.forLog.isEmpty())
                refusal = RepeatRefusalOf(song);
            if (!refusal.forLog.isEmpty()) {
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
            CutSongRequest(protocol::ParseCutSongRequest(payload), address);
            return;
        default:
            return;
    }
}

void SongQueue::SetPartyRules(const PartyRules& rules, const OnlineUsersModel& members) {
    rules_ = &rules;
    members_ = &members;
    rulesSeen_ = {};
    connect(&rules, &PartyRules::changed, this, &SongQueue::OnRulesChanged);
    OnRulesChanged();
    // Who left is known only before the rows go.
    connect(&members, &OnlineUsersModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    leaving_.push_back(members_->AddressOfRow(row));
            });
    // After the leave is told (UserGone), so a cut it brings comes after it.
    connect(&members, &OnlineUsersModel::rowsRemoved, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this, gone = std::exchange(leaving_, {})] {
                for (const QString& address : gone)
                    MemberLeft(address);
            },
            Qt::QueuedConnection);
    });
    connect(&members, &OnlineUsersModel::rowsInserted, this, [this] {
        if (Rules().voteSkipOn())
            emit votesChanged();
    });
}

PartyRuleValues SongQueue::Rules() const {
    return rules_ ? rules_->values() : PartyRuleValues{};
}

void SongQueue::OnRulesChanged() {
    const PartyRuleValues now = Rules();
    // Turned on, fair share puts the songs already waiting in turn too.
    if (now.fairQueue && !rulesSeen_.fairQueue)
        PutInFairOrder();
    if (now.voteSkip != rulesSeen_.voteSkip) {
        votes_.Clear();
        emit votesChanged();
    }
    rulesSeen_ = now;
}

void SongQueue::PutInFairOrder() {
    songs_.Reorder(FairOrder(
        songs_, [this](const QueuedSong& song) { return RequesterOf(song); }, PlayingRequester()));
}

// Whose turn the song that plays took; none once the music stopped.
std::optional<std::string> SongQueue::PlayingRequester() const {
    if (!currentSong_)
        return std::nullopt;
    return RequesterOf(*currentSong_);
}

void SongQueue::AddToQueue(QueuedSong song) {
    if (!Rules().fairQueue) {
        songs_.Append(std::move(song));
        return;
    }
    const auto requesterOf = [this](const QueuedSong& queued) { return RequesterOf(queued); };
    const int row = FairRow(songs_, RequesterOf(song), requesterOf, PlayingRequester());
    songs_.Insert(row, std::move(song));
}

void SongQueue::CutSongRequest(const std::string& nickname, const QString& address) {
    if (Rules().voteSkipOn() && !address.isEmpty()) {
        Vote(nickname, address);
        return;
    }
    if (player_ == nullptr || songs_.SongCount() == 0)
        return;
    CutNow(nickname);
}

void SongQueue::CutNow(const std::string& nickname) {
    StartNextSong();
    broadcast_(protocol::BuildSongCut(nickname));
}

int SongQueue::votesNeeded() const {
    return rules_ && members_ ? rules_->VotesNeeded(members_->UserCount()) : 0;
}

// A vote for the song playing: told to the room with the tally; the vote
// that reaches the threshold cuts the song (with an empty queue the music
// stops) and SongCut names its voter. Nothing plays: nothing to vote on.
void SongQueue::Vote(const std::string& nickname, const QString& address) {
    if (player_ == nullptr || !currentSong_)
        return;
    const QString title = Told(currentSong_->title, kToldTitleBytes);
    if (!votes_.Vote(address, nickname)) {
        if (sendTo_) {
            sendTo_(address, RobotLine(QStringLiteral("你已投票切掉《%1》（%2/%3）")
                                           .arg(title)
                                           .arg(votes_.count())
                                           .arg(votesNeeded())));
        }
        return;
    }
    const int needed = votesNeeded();
    emit votesChanged();
    broadcast_(RobotLine(QStringLiteral("%1 想切掉《%2》（%3/%4）")
                             .arg(Told(nickname, kToldNameBytes), title)
                             .arg(votes_.count())
                             .arg(needed)));
    if (votes_.count() >= needed)
        CutNow(nickname);
}

void SongQueue::MemberLeft(const QString& address) {
    if (!Rules().voteSkipOn())
        return;
    votes_.Withdraw(address);
    // Fewer members may need fewer votes: those still counted may cut now.
    if (currentSong_ && votes_.count() > 0 && votes_.count() >= votesNeeded()) {
        CutNow(votes_.LatestVoter());
        return;
    }
    emit votesChanged();
}

void SongQueue::ClearVotes() {
    if (votes_.count() == 0)
        return;
    votes_.Clear();
    emit votesChanged();
}

bool SongQueue::IsMember(const QString& address) const {
    return members_ == nullptr || members_->FindUserRow(address).has_value();
}

// For fair share: the member a song came from while it is in the room, else
// the requester's name.
std::string SongQueue::RequesterOf(const QueuedSong& song) const {
    if (!song.from.isEmpty() && IsMember(song.from))
        return "@" + song.from.toStdString();
    return "#" + song.requester;
}

// The waiting songs of a member who left (or of the server's last run) under
// this request's name become this member's: a guest whose phone reconnected
// keeps one turn.
void SongQueue::TakeOverOrphans(const QueuedSong& song) {
    if (song.from.isEmpty())
        return;
    for (int row = 0; row < songs_.SongCount(); ++row) {
        const QueuedSong& waiting = songs_.SongAt(row);
        if (waiting.requester == song.requester && waiting.from != song.from &&
            !(!waiting.from.isEmpty() && IsMember(waiting.from))) {
            songs_.SetFrom(row, song.from);
        }
    }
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

SongQueue::Refusal SongQueue::RepeatRefusalOf(const QueuedSong& song) const {
    const PartyRuleValues rules = Rules();
    if (!rules.noRepeatOn())
        return {};
    switch (played_.Check(songs_, song, rules.noRepeat)) {
        case RepeatGuard::Repeat::None:
            return {};
        case RepeatGuard::Repeat::Waiting:
            return {QStringLiteral("已在队列中"), QStringLiteral("这首歌已在队列中")};
        case RepeatGuard::Repeat::Played:
            return {QStringLiteral("最近 %1 首内播放过").arg(rules.noRepeat),
                    QStringLiteral("这首歌最近%1首内播放过").arg(rules.noRepeat)};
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
    const QString title = Told(song.title, kToldTitleBytes);
    sendTo_(song.from, RobotLine(QStringLiteral("《%1》%2").arg(title, what)));
}

// A ChatLine from the system robot.
std::string SongQueue::RobotLine(const QString& text) const {
    return protocol::BuildChatLine({
        .avatarUrl = robotAvatarUrl_,
        .nickname = protocol::wire::RobotNickname(),
        .address = std::string(protocol::wire::kOperatorAddress),
        .text = platform::ToGbk(text),
    });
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
    played_.Remember(song);
    emit playedChanged();
    Begin(song, queueLow);
    songs_.RemoveSong(row);
}

void SongQueue::ResumeSong(const QueuedSong& song, qint64 positionMs) {
    // First in the queue: without a player it waits there, and a song that
    // cannot be played is dropped from there as any other.
    songs_.Insert(0, song);
    if (player_ == nullptr || DropUnplayable(0))
        return;
    songs_.RemoveSong(0);
    Begin(song, false);
    // The engine seeks only in media that plays.
    if (positionMs > 0)
        resumeAtMs_ = positionMs;
}

void SongQueue::OnPlayerState() {
    if (!resumeAtMs_ || player_->state() != platform::Player::State::Playing)
        return;
    const qint64 at = *std::exchange(resumeAtMs_, std::nullopt);
    if (currentSong_ && player_->url() == platform::FromGbk(currentSong_->url))
        player_->seek(at);
}

// Plays `song` and announces it; every start clears the votes.
void SongQueue::Begin(const QueuedSong& song, bool queueLow) {
    resumeAtMs_.reset();
    player_->play(platform::FromGbk(song.url));
    currentSong_ = song;
    ClearVotes();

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
}

void SongQueue::StopMusic() {
    // The empty URL leaves the player without media; nothing is announced.
    currentSong_.reset();
    resumeAtMs_.reset();
    ClearVotes();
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
    SetStatus(silentPlaybackNotice_, {});
}

}  // namespace vinylo::server
