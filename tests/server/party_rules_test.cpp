// The party rules over real loopback clients and the fake player:
// vote-to-skip, fair share and no repeats, each as the room's members meet
// it, and the rules' own texts (command line, server.ini).
#include "server/party_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "platform/gbk_text.h"
#include "protocol/client_messages.h"
#include "protocol/wire_texts.h"
#include "server/party_rules_panel.h"
#include "server/repeat_guard.h"
#include "server/server_arguments.h"
#include "server/server_files.h"
#include "server/server_program.h"
#include "server/song_queue.h"
#include "tests/server/server_fixture.h"
#include "ui/image_button.h"
#include "ui/list_view.h"

namespace vinylo::server {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::WireClient;
using State = platform::Player::State;

std::string SongUrl(int n) {
    return "http://127.0.0.1:9/song" + std::to_string(n) + ".mp3";
}
std::string CoverUrl(int n) {
    return "http://127.0.0.1:9/cover" + std::to_string(n) + ".jpg";
}
std::string NowPlaying(const char* requester, const char* title) {
    return Gbk("当前歌曲来自 ") + Gbk(requester) + Gbk(" 点播的《") + Gbk(title) + Gbk("》") +
           "|||89";
}
std::string SongCut(const char* nickname) {
    return Gbk("当前歌曲已被 ") + Gbk(nickname) + Gbk(" 切掉") + "|||91";
}
std::string Request(const char* nickname, int n, const char* title, const char* singer = "周杰伦",
                    std::string url = {}) {
    return protocol::BuildSongRequest({.coverUrl = CoverUrl(n),
                                       .nickname = Gbk(nickname),
                                       .playUrl = url.empty() ? SongUrl(n) : std::move(url),
                                       .title = Gbk(title),
                                       .singer = Gbk(singer)});
}
std::string Cut(const char* nickname) {
    return Gbk(nickname) + "|||76";
}

// A ChatLine from the system robot saying `text`.
::testing::Matcher<std::string> RobotSays(const char* text) {
    return ::testing::AllOf(HasSubstr(protocol::wire::RobotNickname() + "<127.0.0.1:800>"),
                            EndsWith(Gbk(text) + "|||3"));
}

class PartyRulesTest : public ServerFixture {
protected:
    void SetUp() override {}
    // Ticks only when the test says (Tick()).
    void StartWith(PartyRuleValues rules) {
        ServerRoomOptions options;
        options.playbackTickMs = 3600 * 1000;
        options.rules = rules;
        StartServer(options);
    }

    SongQueueModel& Queue() const { return room_->songs(); }
    SongQueue& Songs() const { return room_->queue(); }

    void Queued(int n, const char* requester, const char* title) {
        Songs().AddToQueue({.requester = Gbk(requester),
                            .title = Gbk(title),
                            .singer = Gbk("周杰伦"),
                            .url = SongUrl(n),
                            .cover = CoverUrl(n),
                            .from = {}});
    }
    // The titles waiting, in the order they will play (the list shows them so).
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (int row = 0; row < Queue().SongCount(); ++row) {
            titles.push_back(platform::FromGbk(Queue().SongAt(row).title).toStdString());
        }
        return titles;
    }

    static std::vector<std::string> Next(const WireClient& client, size_t& seen, size_t count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Count(client) >= seen + count; }, kDeadlineMs));
        const auto texts = Texts(client);
        std::vector<std::string> next(
            texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), seen)),
            texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), seen + count)));
        seen += count;
        return next;
    }
    // Every listening client's next `count` blocks match `matchers`.
    template <typename... M>
    void EveryoneGets(std::vector<size_t>& seen, M... matchers) {
        for (size_t i = 0; i < clients_.size(); ++i) {
            if (!Listening(i))
                continue;
            EXPECT_THAT(Next(*clients_[i], seen[i], sizeof...(M)), ElementsAre(matchers...))
                << "client " << i;
        }
    }
    // Closes client `i` and waits until the others heard it leave.
    void Leave(size_t i, std::vector<size_t>& seen) {
        const int members = Users().UserCount();
        clients_[i]->Close();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Users().UserCount() == members - 1; }, kDeadlineMs));
        for (size_t j = 0; j < clients_.size(); ++j) {
            if (Listening(j)) {
                EXPECT_THAT(Next(*clients_[j], seen[j], 1), ElementsAre(EndsWith("|||5")));
            }
        }
    }
};

TEST_F(PartyRulesTest, VotesToSkipCutTheSongAtTheThresholdAndNameTheDecidingVoter) {
    StartWith({.voteSkip = 0.6});
    WireClient& ming = Join();
    WireClient& hong = Join();
    WireClient& gang = Join();
    Join();
    Queued(1, "阿杰", "晴天");
    Queued(2, "阿杰", "稻香");
    Queued(3, "阿杰", "七里香");
    std::vector<size_t> seen = Seen();
    Songs().Tick();
    player_.setState(State::Playing);
    EveryoneGets(seen, NowPlaying("阿杰", "晴天"), CoverUrl(1) + "|||87");
    // Four members: max(2, ceil(0.6 x 4)) = 3.
    EXPECT_EQ(Songs().votesNeeded(), 3);

    // Each vote is told to the room with the tally; nothing is cut yet.
    ASSERT_TRUE(Send(ming, Cut("小明")));
    EveryoneGets(seen, RobotSays("小明 想切掉《晴天》（1/3）"));
    // A second vote of one member counts once; only that member hears so.
    ASSERT_TRUE(Send(ming, Cut("小明")));
    EXPECT_THAT(Next(ming, seen[0], 1), ElementsAre(RobotSays("你已投票切掉《晴天》（1/3）")));
    ExpectNothingMore(seen);
    ASSERT_TRUE(Send(hong, Cut("小红")));
    EveryoneGets(seen, RobotSays("小红 想切掉《晴天》（2/3）"));
    EXPECT_THAT(player_.played(), ElementsAre(QString::fromStdString(SongUrl(1))));

    // 小红 leaves and takes the vote along; three members need max(2, 1.8) = 2.
    Leave(1, seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Songs().votes() == 1; }, kDeadlineMs));
    EXPECT_EQ(Songs().votesNeeded(), 2);

    // The deciding vote: the tally, then the start's notices and SongCut with
    // its voter, as old clients know it.
    ASSERT_TRUE(Send(gang, Cut("小刚")));
    EveryoneGets(seen, RobotSays("小刚 想切掉《晴天》（2/2）"), NowPlaying("阿杰", "稻香"),
                 CoverUrl(2) + "|||87", SongCut("小刚"));
    EXPECT_EQ(Songs().votes(), 0) << "a start clears the votes";

    // Votes are per song: 小明 votes again, for 稻香.
    player_.setState(State::Playing);
    ASSERT_TRUE(Send(ming, Cut("小明")));
    EveryoneGets(seen, RobotSays("小明 想切掉《稻香》（1/2）"));

    // The operator's 切歌 cuts at once and clears the votes.
    window_->cutSongButton()->click();
    EveryoneGets(seen, NowPlaying("阿杰", "七里香"), CoverUrl(3) + "|||87");
    EXPECT_EQ(Songs().votes(), 0);
    ExpectNothingMore(seen);
}

TEST_F(PartyRulesTest, AMemberWhoLeavesCanLeaveEnoughVotesToCutAndAnEndedSongClearsThem) {
    StartWith({.voteSkip = 1.0});
    WireClient& ming = Join();
    WireClient& hong = Join();
    Join();
    Queued(1, "阿杰", "晴天");
    Queued(2, "阿杰", "稻香");
    std::vector<size_t> seen = Seen();
    Songs().Tick();
    player_.setState(State::Playing);
    EveryoneGets(seen, NowPlaying("阿杰", "晴天"), CoverUrl(1) + "|||87");

    ASSERT_TRUE(Send(ming, Cut("小明")));
    EveryoneGets(seen, RobotSays("小明 想切掉《晴天》（1/3）"));
    ASSERT_TRUE(Send(hong, Cut("小红")));
    EveryoneGets(seen, RobotSays("小红 想切掉《晴天》（2/3）"));
    // The third member leaves without voting: two of two now, so the song is
    // cut, in the name of the last vote. The cut's messages go in their
    // order; the notice that the member left may wait for them or go first.
    clients_[2]->Close();
    for (size_t i : {0, 1}) {
        std::vector<std::string> got = Next(*clients_[i], seen[i], 4);
        const auto gone = std::find_if(got.begin(), got.end(),
                                       [](const std::string& m) { return m.ends_with("|||5"); });
        ASSERT_NE(gone, got.end()) << "client " << i;
        got.erase(gone);
        EXPECT_THAT(
            got, ElementsAre(NowPlaying("阿杰", "稻香"), CoverUrl(2) + "|||87", SongCut("小红")));
    }

    // A song that ends clears the votes.
    player_.setState(State::Playing);
    ASSERT_TRUE(Send(ming, Cut("小明")));
    EveryoneGets(seen, RobotSays("小明 想切掉《稻香》（1/2）"));
    player_.end();
    EXPECT_EQ(Songs().votes(), 0);
}

TEST_F(PartyRulesTest, FairShareTakesRequestersInTurnAndTheListShowsThatOrder) {
    StartWith({.fairQueue = true});
    WireClient& a = Join();
    WireClient& b = Join();
    WireClient& c = Join();
    // 阿杰's first request plays at once; the rest wait.
    ASSERT_TRUE(SendRead(a, Request("阿杰", 1, "a1")));
    player_.setState(State::Playing);
    for (const char* title : {"a2", "a3", "a4"})
        ASSERT_TRUE(SendRead(a, Request("阿杰", 2, title, title)));
    ASSERT_TRUE(SendRead(b, Request("小红", 3, "b1")));
    ASSERT_TRUE(SendRead(b, Request("小红", 4, "b2")));
    ASSERT_TRUE(SendRead(c, Request("小刚", 5, "c1")));
    // 阿杰 has had a turn (a1 plays): 小红 and 小刚 come first, each in their
    // own order.
    EXPECT_THAT(Titles(), ElementsAre("b1", "c1", "a2", "b2", "a3", "a4"));
    EXPECT_EQ(window_->songQueue()->model(), &Queue()) << "the list is this order";

    // What plays follows the list.
    std::vector<std::string> played;
    for (int i = 0; i < 3; ++i) {
        player_.end();
        played.push_back(Songs().currentSong()->title);
        player_.setState(State::Playing);
    }
    EXPECT_THAT(played, ElementsAre("b1", "c1", "a2"));
    // A newcomer's first song goes in the first round still open.
    WireClient& d = Join();
    ASSERT_TRUE(SendRead(d, Request("小美", 6, "d1")));
    EXPECT_THAT(Titles(), ElementsAre("b2", "d1", "a3", "a4"));

    // Turned off, requests go to the end again; turned on, the waiting songs
    // are put in turn.
    room_->rules().Set({});
    ASSERT_TRUE(SendRead(d, Request("小美", 7, "d2")));
    ASSERT_TRUE(SendRead(d, Request("小美", 8, "d3")));
    EXPECT_THAT(Titles(), ElementsAre("b2", "d1", "a3", "a4", "d2", "d3"));
    room_->rules().Set({.fairQueue = true});
    // a2 plays (阿杰's turn): 小红's b2 and 小美's d1 first, then round by round.
    EXPECT_THAT(Titles(), ElementsAre("b2", "d1", "a3", "d2", "a4", "d3"));
}

TEST_F(PartyRulesTest, NoRepeatRefusesASongWaitingOrPlayedLatelyAndTellsOnlyItsRequester) {
    StartWith({.noRepeat = 2});
    WireClient& a = Join();
    WireClient& b = Join();
    std::vector<size_t> seen = Seen();
    ASSERT_TRUE(SendRead(a, Request("阿杰", 1, "晴天")));
    EveryoneGets(seen, NowPlaying("阿杰", "晴天"), CoverUrl(1) + "|||87");
    player_.setState(State::Playing);
    ASSERT_TRUE(SendRead(a, Request("阿杰", 2, "稻香")));

    struct Case {
        std::string request;
        const char* told;  // empty: queued
    };
    const Case cases[] = {
        // Waiting: the same play URL under another title, or the same title
        // and singer once case, width and blanks are folded.
        {Request("小红", 2, "别的歌", "谁"), "《别的歌》没有加入队列：这首歌已在队列中"},
        {Request("小红", 9, " 稻 香 ", "周杰伦"), "《 稻 香 》没有加入队列：这首歌已在队列中"},
        // Played among the last 2 (晴天 plays).
        {Request("小红", 10, "晴天", "周杰伦"), "《晴天》没有加入队列：这首歌最近2首内播放过"},
        {Request("小红", 11, "ＡＢＣ", "Ｓｉｎｇｅｒ"), ""},
        {Request("小红", 12, "abc", "singer"), "《abc》没有加入队列：这首歌已在队列中"},
        // Another singer's song of the same title is another song.
        {Request("小红", 13, "晴天", "五月天"), ""},
    };
    for (const Case& c : cases) {
        const int before = Queue().SongCount();
        ASSERT_TRUE(SendRead(b, c.request));
        if (*c.told == '\0') {
            EXPECT_EQ(Queue().SongCount(), before + 1) << c.request;
        } else {
            EXPECT_EQ(Queue().SongCount(), before) << c.request;
            EXPECT_THAT(Next(b, seen[1], 1), ElementsAre(RobotSays(c.told))) << c.request;
        }
    }
    ExpectNothingMore(seen);

    // Three songs later 晴天 is out of the last 2 and may come again.
    for (int i = 0; i < 3; ++i) {
        player_.end();
        player_.setState(State::Playing);
    }
    const int before = Queue().SongCount();
    ASSERT_TRUE(SendRead(b, Request("小红", 14, "晴天", "周杰伦")));
    EXPECT_EQ(Queue().SongCount(), before + 1);
}

TEST_F(PartyRulesTest, TheGearOpensThePanelWhoseBoxesAreTheRulesInForce) {
    StartWith({.voteSkip = 0.333});
    PartyRulesPanel& panel = *window_->rulesPanel();
    EXPECT_FALSE(panel.IsOpen());
    window_->settingsButton()->click();
    EXPECT_TRUE(panel.IsOpen());
    EXPECT_TRUE(panel.voteSkipBox()->isChecked());
    EXPECT_EQ(panel.votePercentBox()->value(), 33);
    EXPECT_FALSE(panel.fairQueueBox()->isChecked());
    EXPECT_FALSE(panel.noRepeatCountBox()->isEnabled());

    // Each box changes its own rule, at once; the share given stays.
    panel.fairQueueBox()->click();
    panel.noRepeatBox()->click();
    EXPECT_EQ(room_->rules().values(),
              (PartyRuleValues{.voteSkip = 0.333, .fairQueue = true, .noRepeat = 20}));
    panel.noRepeatCountBox()->setValue(5);
    panel.voteSkipBox()->click();
    EXPECT_EQ(room_->rules().values(), (PartyRuleValues{.fairQueue = true, .noRepeat = 5}));
    // What changes the rules elsewhere shows in the boxes.
    room_->rules().Set({.voteSkip = 0.75});
    EXPECT_TRUE(panel.voteSkipBox()->isChecked());
    EXPECT_EQ(panel.votePercentBox()->value(), 75);
    EXPECT_FALSE(panel.fairQueueBox()->isChecked());
    EXPECT_FALSE(panel.noRepeatBox()->isChecked());
    panel.doneButton()->click();
    EXPECT_FALSE(panel.IsOpen());
}

TEST(PartyRuleTextsTest, ReadTheCommandLineAndTheFileAndRefuseNonsense) {
    struct Vote {
        const char* text;
        std::optional<double> share;
    };
    for (const Vote& v : std::initializer_list<Vote>{{"0.5", 0.5},
                                                     {"50%", 0.5},
                                                     {"0", 0.0},
                                                     {"1", 1.0},
                                                     {"1.5", std::nullopt},
                                                     {"-0.1", std::nullopt},
                                                     {"nan", std::nullopt},
                                                     {"half", std::nullopt}}) {
        EXPECT_EQ(ParseVoteSkip(QString::fromUtf8(v.text)), v.share) << v.text;
    }
    EXPECT_EQ(ParseNoRepeat(QStringLiteral("20")), 20);
    EXPECT_EQ(ParseNoRepeat(QStringLiteral("off")), PartyRuleValues::kNoRepeatOff);
    EXPECT_EQ(ParseNoRepeat(QStringLiteral("-3")), std::nullopt);
    EXPECT_EQ(ParseNoRepeat(QStringLiteral("1001")), std::nullopt);

    // max(2, ceil(share x members)), off: 0.
    PartyRules rules({.voteSkip = 0.5});
    EXPECT_EQ(rules.VotesNeeded(1), 2);
    EXPECT_EQ(rules.VotesNeeded(5), 3);
    EXPECT_EQ(rules.VotesNeeded(10), 5);
    rules.Set({.voteSkip = 0.7});
    EXPECT_EQ(rules.VotesNeeded(10), 7);
    rules.Set({});
    EXPECT_EQ(rules.VotesNeeded(10), 0);

    // The command line holds over server.ini; what does not read is named.
    QTemporaryDir home;
    const ServerFiles files = ServerFiles::For({}, {}, home.path());
    EXPECT_EQ(files.configFile, home.path() + QStringLiteral("/.config/vinylo/server.ini"));
    EXPECT_EQ(files.StateFile(800),
              home.path() + QStringLiteral("/.local/state/vinylo/queue-800.json"));
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.config/vinylo")));
    QFile ini(files.configFile);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "\xEF\xBB\xBF# 派对\n[rules]\nvote-skip = 0.5\nfair-queue = yes\nno-repeat = lots\n"
        "keep_queue = true\n");
    ini.close();
    const auto parsed = ParseServerArguments(
        {QStringLiteral("vinylo_server"), QStringLiteral("--vote-skip"), QStringLiteral("0.25")});
    ASSERT_TRUE(parsed.arguments);
    QStringList problems;
    bool keepQueue = false;
    const PartyRuleValues values = ConfiguredRules(*parsed.arguments, files, &problems, &keepQueue);
    EXPECT_EQ(values, (PartyRuleValues{.voteSkip = 0.25, .fairQueue = true}));
    EXPECT_TRUE(keepQueue);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_THAT(problems[0].toStdString(), HasSubstr("no-repeat = lots does not read"));
    // Keeping the queue is the host's choice: off unless asked for, and the
    // command line holds over server.ini there too.
    const auto off =
        ParseServerArguments({QStringLiteral("vinylo_server"), QStringLiteral("--keep-queue=off")});
    ASSERT_TRUE(off.arguments);
    ConfiguredRules(*off.arguments, files, nullptr, &keepQueue);
    EXPECT_FALSE(keepQueue);
    keepQueue = true;
    ConfiguredRules(ServerArguments{},
                    ServerFiles::For({}, {}, home.path() + QStringLiteral("/none")), nullptr,
                    &keepQueue);
    EXPECT_FALSE(keepQueue);
    const auto on =
        ParseServerArguments({QStringLiteral("vinylo_server"), QStringLiteral("--keep-queue"),
                              QStringLiteral("--fresh")});
    ASSERT_TRUE(on.arguments);
    EXPECT_EQ(on.arguments->keepQueue, true);
    EXPECT_TRUE(on.arguments->fresh);

    for (const char* bad :
         {"--vote-skip=2", "--no-repeat=x", "--fair-queue=maybe", "--keep-queue=x"}) {
        EXPECT_FALSE(ParseServerArguments({QStringLiteral("vinylo_server"), QString::fromUtf8(bad)})
                         .arguments)
            << bad;
    }
}

}  // namespace
}  // namespace vinylo::server
