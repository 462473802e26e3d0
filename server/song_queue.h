#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/message_kind.h"
#include "server/party_rules.h"
#include "server/repeat_guard.h"
#include "server/room_limits.h"
#include "server/skip_votes.h"
#include "server/song_queue_model.h"

namespace vinylo::platform {
class Player;
}

namespace vinylo::server {

class OnlineUsersModel;

// The song queue and the playback through the player: requests are appended
// to the queue model, one song plays at a time, and every start is announced
// to every client. What the window shows (the now-playing line, the last
// notices) is kept here and signalled; the window only shows it.
//
// A start reads its row once, plays it, announces it and removes that same
// row, all in one step; nothing waits, so starts never interleave.
//
// Songs follow each other: a request that finds the player idle starts at
// once, and when the player reports that a song ended or failed the next one
// starts at once. The timer (时钟1) is the watchdog: at each tick a player
// that is neither playing nor loading gets the next song (a paused or stopped
// one too, so pausing hands over to the next request).
//
// Only web media is played: a song whose play URL is not http or https is
// never handed to the player. It is skipped like a song that failed, and the
// log says why.
//
// A client's request is refused, with a line in the log, when a field is
// longer than RoomLimits allows, when its user already has maxSongsPerUser
// songs waiting, or when the queue holds maxQueuedSongs. The requester alone
// hears why a song of theirs is refused or skipped: a ChatLine from the
// system robot (SetRequesterNotices), which every client shows as chat.
//
// The party rules (SetPartyRules), each off unless the host turns it on:
// - vote-to-skip: a member's cut is a vote for the song playing, told to the
//   room by the robot ("小明 想切掉《晴天》（2/3）"); the vote that reaches
//   PartyRules::VotesNeeded cuts the song, and SongCut names that voter. A
//   member votes once per song, takes its vote back when it leaves, and every
//   start or stop clears the votes. The operator's 切歌 cuts at once.
// - fair share: a request goes where the requesters take turns (FairRow), so
//   the queue's rows are the order that will play. A requester is a member
//   while it is in the room; a song whose member has left (or that a restart
//   brought back) belongs to its requester's name, and the next request under
//   that name takes it over.
// - no repeats: a request for a song that waits, or that played among the
//   last N, is refused and its requester told, as the room's other refusals.
class SongQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickIntervalMs = 3000;

    using Broadcast = std::function<void(std::string_view message)>;
    using SendTo = std::function<void(const QString& address, std::string_view message)>;
    // The longest song title, in GBK bytes, that a notice to a requester names.
    static constexpr std::size_t kToldTitleBytes = 64;

    // `player` may be null when no media engine could be started: requests
    // are then queued and kept, and nothing starts. The timer starts at once
    // with `tickIntervalMs`.
    // `limitLoopback`: whether a loopback client counts by its address like
    // any other (otherwise each local connection is a user of its own).
    SongQueue(SongQueueModel& songs, platform::Player* player, Broadcast broadcast,
              int tickIntervalMs = kTickIntervalMs, const RoomLimits& limits = {},
              bool limitLoopback = false, QObject* parent = nullptr);

    // A song-queue code from a client: "10" and "49" are requests, "76" a cut.
    // A request whose separators are missing is ignored.
    void HandleMessage(protocol::ClientKind kind, const std::string& payload,
                       const QString& address);

    // How a requester is told why a song of theirs is not heard: `sendTo`
    // with the robot's line, under `robotAvatarUrl`. Without it nobody is told.
    void SetRequesterNotices(SendTo sendTo, std::string robotAvatarUrl);
    // The rules in force and the members present (who may vote, who is still
    // in the room); both outlive the queue. Without them every rule is off.
    void SetPartyRules(const PartyRules& rules, const OnlineUsersModel& members);

    // What the status line says, once, when the songs first play silently
    // because nothing takes their sound (by default: no audio device).
    void SetSilentPlaybackNotice(QString text) { silentPlaybackNotice_ = std::move(text); }

    // A row at the end of the queue, nothing else; with fair share, a row
    // where its requester's turn comes.
    void AddToQueue(QueuedSong song);
    // A client's cut: with an empty queue nothing happens; otherwise the next
    // song starts and everyone hears who cut the last one. With vote-to-skip
    // it is the vote of the member at `address` instead.
    void CutSongRequest(const std::string& nickname, const QString& address = {});
    // A member left the room: its vote for the song playing is taken back.
    void MemberLeft(const QString& address);
    // Puts the waiting songs in turn by requester (what fair share does when
    // it is turned on).
    void PutInFairOrder();
    // Plays `song` again from `positionMs`, as it played before a restart.
    void ResumeSong(const QueuedSong& song, qint64 positionMs);
    // Starts `row` now (-1: no row). A row that cannot be played (no play
    // URL, or not a web URL), or no row, has nothing to start: the music
    // stops, nothing is announced, and the row (if any) is removed.
    void StartQueuedSong(int row);
    // Starts the first queued song that can be played now, dropping the rows
    // before it that cannot; with nothing to start the music stops.
    void StartNextSong();
    // One tick of 时钟1: the next song when the player is not busy.
    void Tick();
    // 删除选中项 and 清空: the queue changes, nothing is sent.
    void DeleteQueuedSong(int row);
    void ClearQueue();

    // What the server says under its player when the engine could not start.
    void ShowPlayerUnavailable(const QString& reason);

    // The line under the player (透明标签2): the last start's now-playing
    // line, or a word about the player; `statusDetail` is its longer form.
    const QString& statusText() const { return statusText_; }
    const QString& statusDetail() const { return statusDetail_; }
    // The last start's now-playing line and cover URL (编辑框1, 歌曲封面).
    const QString& nowPlayingLine() const { return nowPlayingLine_; }
    const QString& coverUrl() const { return coverUrl_; }
    // The song the last start handed to the player (its row has left the
    // queue); nullptr before the first start and once the music is stopped.
    const QueuedSong* currentSong() const { return currentSong_ ? &*currentSong_ : nullptr; }

    // Votes for the song playing, and how many cut it (0: voting is off).
    int votes() const { return votes_.count(); }
    int votesNeeded() const;
    // The songs played last, for no repeats.
    const RepeatGuard& played() const { return played_; }
    RepeatGuard& played() { return played_; }

    SongQueueModel& songs() const { return songs_; }
    QTimer& timer() { return timer_; }

signals:
    void statusChanged();
    // A song started: nowPlayingLine() and coverUrl() are its own.
    void songStarted();
    // A line for the log: something the server did on its own.
    void notice(const QString& header, const QString& body);
    // votes() or votesNeeded() changed, or voting went on or off.
    void votesChanged();
    // The songs played last changed (a start).
    void playedChanged();

private:
    // Why a client's request is not queued, for the log and for the
    // requester; empty when it may be.
    struct Refusal {
        QString forLog;
        QString forRequester;
    };
    Refusal RefusalOf(const QueuedSong& song) const;
    Refusal RepeatRefusalOf(const QueuedSong& song) const;
    PartyRuleValues Rules() const;
    bool IsMember(const QString& address) const;
    QString UserOf(const QString& address) const;
    std::string RequesterOf(const QueuedSong& song) const;
    std::optional<std::string> PlayingRequester() const;
    void TakeOverOrphans(const QueuedSong& song);
    void OnRulesChanged();
    void Vote(const std::string& nickname, const QString& address);
    void CutNow(const std::string& nickname);
    void ClearVotes();
    bool DropUnplayable(int row);
    std::string RobotLine(const QString& text) const;
    void TellRequester(const QueuedSong& song, const QString& what);
    void Play(int row);
    void Begin(const QueuedSong& song, bool queueLow);
    void OnPlayerState();
    void StopMusic();
    void SetStatus(const QString& text, const QString& detail);
    void OnSongEnded();
    void OnAudioDeviceMissing(bool missing);

    SongQueueModel& songs_;
    platform::Player* player_;
    Broadcast broadcast_;
    SendTo sendTo_;
    std::string robotAvatarUrl_;
    RoomLimits limits_;
    bool limitLoopback_;
    QTimer timer_;  // 时钟1
    QString statusText_;
    QString statusDetail_;
    QString nowPlayingLine_;
    QString coverUrl_;
    std::optional<QueuedSong> currentSong_;
    bool toldAudioDeviceMissing_ = false;
    const PartyRules* rules_ = nullptr;
    const OnlineUsersModel* members_ = nullptr;
    PartyRuleValues rulesSeen_;
    SkipVotes votes_;
    RepeatGuard played_;
    // Where a song brought back after a restart resumes, once it plays.
    std::optional<qint64> resumeAtMs_;
    std::vector<QString> leaving_;
    QString silentPlaybackNotice_ = QStringLiteral("没有可用的音频设备：歌曲正在无声播放");
};

}  // namespace vinylo::server
