// The song queue over real loopback clients and the fake player: what a
// request queues, what each start plays and announces, and when the next
// song starts.
#include "server/song_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "protocol/client_messages.h"
#include "server/song_queue_model.h"
#include "tests/server/server_fixture.h"
#include "tests/support/player_printing.h"
#include "ui/list_view.h"

namespace vinylo::server {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::WireClient;
using State = platform::Player::State;
using Column = SongQueueModel::Column;

// Builds the exact bytes that clients receive for a start: GBK text followed by a |||89 code.
// Tests therefore compare raw blocks, not decoded text.
std::string NowPlaying(const char* requester, const char* title) {
    return Gbk("当前歌曲来自 ") + Gbk(requester) + Gbk(" 点播的《") + Gbk(title) + Gbk("》") +
           "|||89";
}
// The low-queue notice, code 88. QueueLowGoesOutExactlyWhenAStartFindsFourRows shows when it is
// sent.
const std::string kQueueLow = Gbk("当前点歌目录只剩3首，请点歌") + "|||88";
std::string Cover(const std::string& url) {
    return url + "|||87";
}
// The cut notice, code 91, naming whoever sent the cut request.
std::string SongCut(const char* nickname) {
    return Gbk("当前歌曲已被 ") + Gbk(nickname) + Gbk(" 切掉") + "|||91";
}
// Numbered URLs let assertions tell each row's song and cover apart by n alone.
std::string SongUrl(int n) {
    return "http://127.0.0.1:9/song" + std::to_string(n) + ".mp3";
}
std::string CoverUrl(int n) {
    return "http://127.0.0.1:9/cover" + std::to_string(n) + ".jpg";
}

// The server runs with the fake player, and the tick period is one hour, so a tick happens only
// when a test calls Tick. Any start without such a call must therefore come from a request, an end
// or a click.
class SongQueueTest : public ServerFixture {
protected:
    // Ticks come when the test says, by Tick(); one test runs the real timer.
    void SetUp() override {
        ServerRoomOptions options;
        options.playbackTickMs = 3600 * 1000;
        StartServer(options);
    }

    SongQueueModel& Queue() const { return room_->songs(); }
    SongQueue& Songs() const { return room_->queue(); }
    ui::ListView& QueueView() const { return *window_->songQueue(); }
    // Reads one cell through the model's data() for the display role, as the view shows it.
    QString QueueCell(int row, Column column) const {
        return Queue().data(Queue().index(row, column)).toString();
    }

    // As the window system delivers one: a click, then the double-click.
    void DoubleClick(QPoint at) const {
        QTest::mouseClick(QueueView().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(QueueView().viewport(), Qt::LeftButton, {}, at);
    }

    // A row as AddToQueue makes it: song n, requested by `requester`.
    void Queued(int n, const char* requester = "阿杰", const char* title = "晴天") {
        // from is left empty because no client sent this row, unlike rows that arrive from the
        // network.
        Songs().AddToQueue({.requester = Gbk(requester),
                            .title = Gbk(title),
                            .singer = Gbk("周杰伦"),
                            .url = SongUrl(n),
                            .cover = CoverUrl(n),
                            .from = {}});
    }

    // Sends one message and waits until the queue has `rows` rows.
    void SendAndAwaitRows(WireClient& client, const std::string& message, int rows) {
        ASSERT_TRUE(Send(client, message));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Queue().SongCount() == rows; }, kDeadlineMs));
    }

    // The next `count` blocks a client receives after the first `seen`.
    static std::vector<std::string> Next(const WireClient& client, size_t& seen, size_t count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Count(client) >= seen + count; }, kDeadlineMs));
        const auto texts = Texts(client);
        // The slice is clamped to what has arrived. After a timed-out wait it is shorter than
        // count, so the ElementsAre checks fail plainly instead of reading past the end. seen
        // still advances by the full count.
        std::vector<std::string> next(
            texts.begin() + static_cast<std::ptrdiff_t>(seen),
            texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), seen + count)));
        seen += count;
        return next;
    }

    // The chat log's lines, the empty first one left out.
    QStringList LogLines() const {
        QStringList lines = window_->chatLogEdit()->toPlainText().split(QLatin1Char('\n'));
        // removeAll drops every empty line, not only the first one.
        lines.removeAll(QString());
        return lines;
    }
};

TEST_F(SongQueueTest, RequestsAreTakenApartFromTheEndAndQueuedWithoutAnyTraffic) {
    // Each malformed request from its own connection, so none can run into
    // another in one read.
    std::vector<WireClient*> badSenders;
    for (int i = 0; i < 3; ++i)
        badSenders.push_back(&Join());
    WireClient& client = Join();
    // A song plays: requests wait their turn.
    player_.play(QString::fromStdString(SongUrl(9)));
    player_.setState(State::Playing);
    player_.clearRecords();
    const std::vector<size_t> seen = Seen();
    protocol::SongRequestFields song{.coverUrl = CoverUrl(1),
                                     .nickname = Gbk("小明"),
                                     .playUrl = SongUrl(1),
                                     .title = Gbk("小幸运"),
                                     .singer = Gbk("田馥甄")};
    // Each request is awaited by its row count, so the rows are in sending order: 0 plain, 1
    // repeated, 2 with an empty singer.
    SendAndAwaitRows(client, protocol::BuildSongRequest(song), 1);
    // A repeated request carries "gq:mf" after the cover; duplicates are kept.
    SendAndAwaitRows(client, protocol::BuildRepeatSongRequest(song), 2);
    // An empty singer is the empty last field: still a request.
    song.singer.clear();
    SendAndAwaitRows(client, protocol::BuildSongRequest(song), 3);

    // Malformed: a separator is missing, or the cover separator is the other
    // kind's. Ignored, and the queue goes on taking requests.
    const std::string bad[] = {
        "no separators at all|||10",
        CoverUrl(2) + "gqfm" + Gbk("小明") + "xm" + SongUrl(2) + Gbk("晴天") + "gqmc|||10",
        CoverUrl(2) + "gqfm" + Gbk("小明") + "xm" + SongUrl(2) + "bfdz" + Gbk("晴天") + "gqmc|||49",
    };
    // SendRead waits until each bad sender has read. The good request then reaching exactly four
    // rows shows that the malformed ones added nothing.
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(SendRead(*badSenders[i], bad[i]));
    song.title = Gbk("稻香");
    SendAndAwaitRows(client, protocol::BuildSongRequest(song), 4);

    // The plain and the repeated request for the same song are both kept, each with every field
    // and the sender's address.
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(QueueCell(row, Column::kRequesterColumn), QStringLiteral("小明"));
        EXPECT_EQ(QueueCell(row, Column::kTitleColumn), QStringLiteral("小幸运"));
        EXPECT_EQ(QueueCell(row, Column::kSingerColumn), QStringLiteral("田馥甄"));
        EXPECT_EQ(QueueCell(row, Column::kUrlColumn).toStdString(), SongUrl(1));
        EXPECT_EQ(QueueCell(row, Column::kCoverColumn).toStdString(), CoverUrl(1));
        EXPECT_EQ(Queue().SongAt(row).from.toStdString(), client.Address());
    }
    // The empty last field arrives as an empty singer cell, not a missing one.
    EXPECT_EQ(QueueCell(2, Column::kSingerColumn), QString());
    EXPECT_EQ(QueueCell(3, Column::kTitleColumn), QStringLiteral("稻香"));
    // Nothing starts and nothing is said while the song plays.
    ExpectNothingMore(seen);
    EXPECT_EQ(Queue().SongCount(), 4);
    // calls() stays empty because no play or stop was issued after the record was cleared.
    EXPECT_THAT(player_.calls(), IsEmpty());
}

TEST_F(SongQueueTest, ARequestWhileIdleStartsAtOnceAnnouncedToEveryone) {
    WireClient& requester = Join();
    WireClient& listener = Join();
    size_t seenRequester = Count(requester);
    size_t seenListener = Count(listener);
    ASSERT_TRUE(Send(requester, protocol::BuildSongRequest({.coverUrl = CoverUrl(1),
                                                            .nickname = Gbk("阿杰"),
                                                            .playUrl = SongUrl(1),
                                                            .title = Gbk("晴天"),
                                                            .singer = Gbk("周杰伦")})));
    // No tick comes in this test: the request itself starts the song.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player_.played().isEmpty(); }, kDeadlineMs));
    EXPECT_THAT(player_.played(), ElementsAre(QString::fromStdString(SongUrl(1))));
    EXPECT_EQ(Queue().SongCount(), 0) << "the song that plays is not in the queue";
    const QString line = QStringLiteral("当前歌曲来自 阿杰 点播的《晴天》");
    EXPECT_EQ(window_->nowPlayingLabel()->text(), line);
    EXPECT_EQ(window_->nowPlayingEdit()->text(), line);
    EXPECT_EQ(window_->coverEdit()->text().toStdString(), CoverUrl(1));
    // The requester and the other listener each get the same two blocks, in order: the now-playing
    // line and then the cover URL.
    for (auto [client, seen] :
         {std::pair{&requester, &seenRequester}, {&listener, &seenListener}}) {
        EXPECT_THAT(Next(*client, *seen, 2),
                    ElementsAre(NowPlaying("阿杰", "晴天"), Cover(CoverUrl(1))));
    }

    // While it loads or plays, a request or a tick leaves it alone.
    for (State busy : {State::Loading, State::Playing}) {
        player_.setState(busy);
        ASSERT_TRUE(SendRead(requester, protocol::BuildSongRequest({.coverUrl = CoverUrl(2),
                                                                    .nickname = Gbk("阿杰"),
                                                                    .playUrl = SongUrl(2),
                                                                    .title = Gbk("稻香"),
                                                                    .singer = {}})));
        Songs().Tick();
    }
    // Still only one play, and both requests sent in the loop now wait as rows.
    EXPECT_EQ(player_.played().size(), 1u);
    EXPECT_EQ(Queue().SongCount(), 2);
    ExpectNothingMore({seenRequester, seenListener});
}

TEST_F(SongQueueTest, TheRealTimerStartsARequestWithinItsPeriod) {
    // StartServer is called again with default options, so the queue's timer runs at its designed
    // period instead of the fixture's hour.
    StartServer();  // the designed 3000 ms
    EXPECT_EQ(Songs().timer().objectName(), QStringLiteral("时钟1"));
    EXPECT_EQ(Songs().timer().interval(), 3000);
    EXPECT_TRUE(Songs().timer().isActive()) << "running from the window's creation";
    WireClient& client = Join();
    size_t seen = Count(client);
    // The row is added directly, so only the timer can start it within the deadline.
    Queued(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player_.played().isEmpty(); }, kDeadlineMs));
    EXPECT_THAT(Next(client, seen, 2), ElementsAre(NowPlaying("阿杰", "晴天"), Cover(CoverUrl(1))));
}

// Three rounds with 3, 4 and 5 rows queued. Each tick starts row 0 and leaves rows minus 1. Only
// the round that starts with four rows, leaving three, puts the low-queue notice between the
// now-playing line and the cover.
TEST_F(SongQueueTest, QueueLowGoesOutExactlyWhenAStartFindsFourRows) {
    WireClient& client = Join();
    size_t seen = Count(client);
    for (int rows : {3, 4, 5}) {
        SCOPED_TRACE(rows);
        Songs().ClearQueue();
        for (int n = 1; n <= rows; ++n)
            Queued(n);
        // Stopped is not busy, so the tick starts the next row.
        player_.setState(State::Stopped);
        Songs().Tick();
        EXPECT_EQ(Queue().SongCount(), rows - 1);
        if (rows == 4) {
            EXPECT_THAT(Next(client, seen, 3),
                        ElementsAre(NowPlaying("阿杰", "晴天"), kQueueLow, Cover(CoverUrl(1))));
        } else {
            EXPECT_THAT(Next(client, seen, 2),
                        ElementsAre(NowPlaying("阿杰", "晴天"), Cover(CoverUrl(1))));
        }
    }
    ExpectNothingMore({seen});
}

TEST_F(SongQueueTest, ACutRequestStartsTheNextSongAndSaysWhoCutTheLast) {
    WireClient& cutter = Join();
    WireClient& listener = Join();
    size_t seenCutter = Count(cutter);
    size_t seenListener = Count(listener);

    // Nothing queued: no traffic at all, and the music goes on.
    player_.play(QString::fromStdString(SongUrl(9)));
    player_.setState(State::Playing);
    player_.clearRecords();
    // A cut request, code 76, with an empty queue: no traffic, no player call, and the current
    // song keeps playing.
    ASSERT_TRUE(SendRead(cutter, Gbk("小明") + "|||76"));
    ExpectNothingMore({seenCutter, seenListener});
    EXPECT_THAT(player_.calls(), IsEmpty());

    Queued(1, "Lily", "小幸运");
    ASSERT_TRUE(Send(cutter, Gbk("小明") + "|||76"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Queue().SongCount() == 0; }, kDeadlineMs));
    EXPECT_THAT(player_.played(), ElementsAre(QString::fromStdString(SongUrl(1))));
    // With one row queued, the cut starts it, and the cut notice follows the now-playing line and
    // the cover blocks, sent to everyone.
    for (auto [client, seen] : {std::pair{&cutter, &seenCutter}, {&listener, &seenListener}}) {
        EXPECT_THAT(Next(*client, *seen, 3),
                    ElementsAre(NowPlaying("Lily", "小幸运"), Cover(CoverUrl(1)), SongCut("小明")));
    }
    ExpectNothingMore({seenCutter, seenListener});
}

TEST_F(SongQueueTest, RowsWithoutAPlayUrlAreDroppedWithoutANotice) {
    WireClient& client = Join();
    size_t seen = Count(client);
    const QString welcome = window_->nowPlayingLabel()->text();
    const QueuedSong noUrl{.requester = Gbk("阿杰"), .title = Gbk("坏的")};
    // A row without a URL is dropped on the tick, and the idle player, the label and the clients
    // are left untouched.
    Songs().AddToQueue(noUrl);
    Songs().Tick();
    EXPECT_EQ(Queue().SongCount(), 0);
    EXPECT_THAT(player_.played(), IsEmpty()) << "an idle player has nothing to stop";
    EXPECT_EQ(window_->nowPlayingLabel()->text(), welcome);
    ExpectNothingMore({seen});

    // Before a playable row, the tick drops it and starts the next one at once.
    Songs().AddToQueue(noUrl);
    Queued(2, "Lily", "小幸运");
    // One tick both drops the bad row and starts the playable one behind it.
    Songs().Tick();
    EXPECT_THAT(player_.played(), ElementsAre(QString::fromStdString(SongUrl(2))));
    EXPECT_EQ(Queue().SongCount(), 0);
    EXPECT_THAT(Next(client, seen, 2),
                ElementsAre(NowPlaying("Lily", "小幸运"), Cover(CoverUrl(2))));
    ExpectNothingMore({seen});
}

TEST_F(SongQueueTest, APlayUrlThatIsNotWebMediaIsSkippedWithALogLineAndNeverPlayed) {
    WireClient& client = Join();
    size_t seen = Count(client);
    // None of these URLs is http or https, so none may ever reach the player.
    const std::string local[] = {"file:///etc/passwd", "/dev/zero", "smb://host/a.mp3",
                                 "av://lavfi:sine"};
    for (const std::string& url : local) {
        SCOPED_TRACE(url);
        // While idle, each request is taken up at once and skipped.
        ASSERT_TRUE(SendRead(client, protocol::BuildSongRequest({.coverUrl = CoverUrl(1),
                                                                 .nickname = Gbk("坏人"),
                                                                 .playUrl = url,
                                                                 .title = Gbk("偷看"),
                                                                 .singer = {}})));
        EXPECT_EQ(Queue().SongCount(), 0);
        // The last two log lines are the skip reason and then the rejected URL on its own.
        EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
                  (QStringList{QStringLiteral("跳过 坏人 点播的《偷看》：不是 http 或 https 地址"),
                               QString::fromStdString(url)}));
        // The requester alone hears why, from the system robot.
        const std::vector<std::string> told = Next(client, seen, 1);
        ASSERT_EQ(told.size(), 1u);
        // HasSubstr is used because the block carries more than this text around the robot's
        // message.
        EXPECT_THAT(told[0],
                    ::testing::HasSubstr(Gbk("系统机器人<127.0.0.1:800>《偷看》无法播放：不是 "
                                             "http 或 https 地址")));
    }
    EXPECT_THAT(player_.calls(), IsEmpty());
    ExpectNothingMore({seen});

    // Ahead of a web song it is skipped like a song that failed: the next one plays.
    Songs().AddToQueue({.requester = Gbk("坏人"), .title = Gbk("偷看"), .url = local[0]});
    Queued(2, "Lily", "小幸运");
    Songs().Tick();
    EXPECT_THAT(player_.played(), ElementsAre(QString::fromStdString(SongUrl(2))));
    EXPECT_THAT(Next(client, seen, 2),
                ElementsAre(NowPlaying("Lily", "小幸运"), Cover(CoverUrl(2))));

    // Started on its own (a double-click): the music stops and the row goes.
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    player_.setState(State::Playing);
    Songs().AddToQueue({.requester = Gbk("坏人"), .title = Gbk("偷看"), .url = local[1]});
    // Double-clicking the rejected row stops the music and removes the row. An empty URL in
    // played() is how a stop or release shows, so every entry must be empty or http.
    DoubleClick(QueueView().visualRect(Queue().index(0, 0)).center());
    EXPECT_EQ(player_.state(), State::Idle);
    EXPECT_EQ(Queue().SongCount(), 0);
    for (const QString& url : player_.played())
        EXPECT_TRUE(url.isEmpty() || url.startsWith(QLatin1String("http://"))) << url.toStdString();
    ExpectNothingMore({seen});
}

TEST_F(SongQueueTest, PausingOrStoppingHandsOverToTheNextSongAtTheNextTick) {
    WireClient& client = Join();
    size_t seen = Count(client);
    Queued(1, "阿杰", "晴天");
    Songs().Tick();
    player_.setState(State::Playing);
    EXPECT_EQ(Next(client, seen, 2).size(), 2u);

    const struct {
        const char* how;
        // A pointer to a FakePlayer member function, called below through ->* so that pause and
        // stop run the same steps.
        void (platform::FakePlayer::*command)();
    } cases[] = {{"paused", &platform::FakePlayer::pause},
                 {"stopped", &platform::FakePlayer::stop}};
    int n = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Queued(n, "Lily", "小幸运");
        (player_.*c.command)();
        Songs().Tick();
        // Whether paused or stopped, the next tick starts the new row n: 2 for the pause, then 3
        // for the stop.
        EXPECT_EQ(player_.played().back().toStdString(), SongUrl(n));
        EXPECT_THAT(Next(client, seen, 2),
                    ElementsAre(NowPlaying("Lily", "小幸运"), Cover(CoverUrl(n))));
        player_.setState(State::Playing);
        ++n;
    }

    // With nothing queued a paused song is let go: the player is left without
    // media, and nobody is told anything.
    player_.pause();
    Songs().Tick();
    EXPECT_EQ(player_.state(), State::Idle);
    EXPECT_EQ(player_.played().back(), QString());
    ExpectNothingMore({seen});
}

TEST_F(SongQueueTest, WhenASongEndsOrFailsTheNextStartsAtOnce) {
    WireClient& client = Join();
    size_t seen = Count(client);
    // The same song twice: both starts are announced.
    Queued(1);
    Queued(1);
    Queued(2, "Lily", "小幸运");
    Songs().Tick();
    EXPECT_EQ(Next(client, seen, 2).size(), 2u);

    player_.setState(State::Playing);
    // The end itself starts the next row, with no tick. Row 0 is the second copy of song 1, and
    // its start is announced again.
    player_.end(platform::Player::EndReason::Finished);
    EXPECT_EQ(player_.played().size(), 2u) << "started from the end, not by a tick";
    EXPECT_THAT(Next(client, seen, 2), ElementsAre(NowPlaying("阿杰", "晴天"), Cover(CoverUrl(1))));

    // A failed end is handled like a finished one: the next row, song 2, starts.
    player_.end(platform::Player::EndReason::Failed);
    EXPECT_EQ(player_.played().back().toStdString(), SongUrl(2));
    EXPECT_THAT(Next(client, seen, 2),
                ElementsAre(NowPlaying("Lily", "小幸运"), Cover(CoverUrl(2))));

    // The last one ends: the player is left without media, silently.
    player_.end(platform::Player::EndReason::Finished);
    EXPECT_EQ(player_.state(), State::Idle);
    EXPECT_EQ(Queue().SongCount(), 0);
    ExpectNothingMore({seen});
}

TEST_F(SongQueueTest, CutSongAndDoubleClickStartTheirRowAndWithNoneStopTheMusic) {
    WireClient& client = Join();
    size_t seen = Count(client);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    Queued(1, "阿杰", "晴天");
    Queued(2, "Lily", "小幸运");
    Queued(3, "小明", "稻香");

    // A double-click on a row starts that row, announced, and removes only it.
    const QRect second = QueueView().visualRect(Queue().index(1, 0));
    DoubleClick(QPoint(20, second.center().y()));  // the row is wider than the view
    ASSERT_EQ(player_.played().size(), 1u);
    EXPECT_EQ(player_.played().back().toStdString(), SongUrl(2));
    EXPECT_THAT(Next(client, seen, 2),
                ElementsAre(NowPlaying("Lily", "小幸运"), Cover(CoverUrl(2))));
    ASSERT_EQ(Queue().SongCount(), 2);
    EXPECT_EQ(QueueCell(0, Column::kTitleColumn), QStringLiteral("晴天"));
    EXPECT_EQ(QueueCell(1, Column::kTitleColumn), QStringLiteral("稻香"));

    // 切歌 starts row 0.
    player_.setState(State::Playing);
    // The cut button starts row 0 of what remains, even while a song plays.
    QTest::mouseClick(window_->cutSongButton(), Qt::LeftButton);
    EXPECT_EQ(player_.played().back().toStdString(), SongUrl(1));
    EXPECT_THAT(Next(client, seen, 2), ElementsAre(NowPlaying("阿杰", "晴天"), Cover(CoverUrl(1))));

    // Nothing to start: the music stops and nothing is announced.
    QueueView().clearSelection();
    player_.setState(State::Playing);
    // A point near the bottom of the viewport lies below the one remaining row, and nothing is
    // selected, so the double-click only stops the music.
    DoubleClick(QPoint(5, QueueView().viewport()->height() - 5));
    EXPECT_EQ(player_.state(), State::Idle);
    EXPECT_EQ(player_.played().back(), QString());
    EXPECT_EQ(Queue().SongCount(), 1) << "no row was selected, none is removed";
    Songs().ClearQueue();
    player_.play(QString::fromStdString(SongUrl(9)));
    player_.setState(State::Playing);
    // With an empty queue, the cut button also just stops the music. The label keeps the text of
    // the last start.
    QTest::mouseClick(window_->cutSongButton(), Qt::LeftButton);
    EXPECT_EQ(player_.state(), State::Idle);
    const QString line = QStringLiteral("当前歌曲来自 阿杰 点播的《晴天》");
    EXPECT_EQ(window_->nowPlayingLabel()->text(), line) << "keeps the last start's line";
    ExpectNothingMore({seen});
}

TEST_F(SongQueueTest, DeleteSelectedAndClearChangeOnlyTheQueue) {
    WireClient& client = Join();
    const size_t seen = Count(client);
    for (int n = 1; n <= 3; ++n)
        Queued(n, "阿杰", n == 2 ? "小幸运" : "晴天");
    // Deleting with no selection changes nothing. SelectRow(1) then makes exactly the middle row
    // the one removed.
    QTest::mouseClick(window_->deleteSelectedButton(), Qt::LeftButton);
    EXPECT_EQ(Queue().SongCount(), 3) << "nothing selected, nothing deleted";
    QueueView().SelectRow(1);
    QTest::mouseClick(window_->deleteSelectedButton(), Qt::LeftButton);
    ASSERT_EQ(Queue().SongCount(), 2);
    EXPECT_EQ(QueueCell(0, Column::kUrlColumn).toStdString(), SongUrl(1));
    EXPECT_EQ(QueueCell(1, Column::kUrlColumn).toStdString(), SongUrl(3));
    QTest::mouseClick(window_->clearQueueButton(), Qt::LeftButton);
    EXPECT_EQ(Queue().SongCount(), 0);
    // Neither delete nor clear touches the player, and neither sends anything to clients.
    EXPECT_THAT(player_.calls(), IsEmpty());
    ExpectNothingMore({seen});
}

TEST_F(SongQueueTest, ShowsOnceThatThereIsNoAudioDevice) {
    Queued(1);
    Songs().Tick();
    player_.setState(State::Playing);
    // The notice replaces the now-playing label while it is shown.
    player_.setAudioDeviceMissing(true);
    const QString notice = window_->nowPlayingLabel()->text();
    EXPECT_THAT(notice.toStdString(), ::testing::HasSubstr("音频设备"));
    // The next start shows its line again; the notice does not come back.
    Queued(2, "Lily", "小幸运");
    // After the next start, turning the flag off and on again must leave that start's line in
    // place, so the notice appears only once.
    player_.end();
    player_.setAudioDeviceMissing(false);
    player_.setAudioDeviceMissing(true);
    EXPECT_EQ(window_->nowPlayingLabel()->text(),
              QStringLiteral("当前歌曲来自 Lily 点播的《小幸运》"));
}

TEST(SongQueueWithoutPlayerTest, KeepsTheRequestsAndStartsNothing) {
    ServerRoom room;
    ServerWindowOptions options;
    options.trayAvailable = false;
    ServerWindow window(room, options);
    // Without a player, the tick, the cut request and the cut button all leave the queued row in
    // place.
    ASSERT_EQ(room.player(), nullptr);
    room.queue().AddToQueue(
        {.requester = Gbk("阿杰"), .title = Gbk("晴天"), .url = "http://127.0.0.1:9/a.mp3"});
    room.queue().Tick();
    room.queue().CutSongRequest(Gbk("小明"));
    QTest::mouseClick(window.cutSongButton(), Qt::LeftButton);
    EXPECT_EQ(room.songs().SongCount(), 1);
    // The label gets a short notice and its tooltip carries the detailed reason, passed through
    // unchanged.
    room.queue().ShowPlayerUnavailable(QStringLiteral("libmpv could not start"));
    EXPECT_THAT(window.nowPlayingLabel()->text().toStdString(), ::testing::HasSubstr("播放器"));
    EXPECT_EQ(window.nowPlayingLabel()->toolTip(), QStringLiteral("libmpv could not start"));
}

}  // namespace
}  // namespace vinylo::server
