/*
 * Runs the server's connection registry against real loopback WireClients from ServerFixture. It
 * checks the greeting a newcomer gets, the relay of chat lines and picture shares, renames taken
 * from chat nicknames, leave notices, song-queue codes handed to a handler, and blocks that are
 * dropped silently. Messages travel as payload|||code. Each test sends, waits with QTest::qWaitFor
 * until the expected message count has arrived, and then compares the texts, the online-users
 * model cells and the chat log. ExpectNothingMore takes one expected message count per joined
 * client, in join order.
 */
#include "server/connection_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextEdit>
#include <chrono>

#include "tests/server/server_fixture.h"

namespace vinylo::server {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::WireClient;
using namespace std::chrono_literals;
using Column = OnlineUsersModel::Column;

// The log as (text, colour) per line, the empty first line left out.
std::vector<std::pair<std::string, QColor>> LogLines(QTextEdit& log) {
    // The colour is read from the first fragment of each block, so a line with mixed colours
    // reports only its first.
    std::vector<std::pair<std::string, QColor>> lines;
    for (QTextBlock b = log.document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty())
            continue;
        const QTextCharFormat format = b.begin().fragment().charFormat();
        lines.emplace_back(b.text().toStdString(), format.foreground().color());
    }
    return lines;
}

class RegistryTest : public ServerFixture {};

TEST_F(RegistryTest, GreetsTheFirstClientWithItsNameAddressAndEntryAlone) {
    // With the clock fixed, the login-time cell is known in advance; it is written without zero
    // padding, so 9:03:15 on 7 May 2018 shows as "2018-5-7 9:3:15".
    Registry().SetClock([] { return QDateTime(QDate(2018, 5, 7), QTime(9, 3, 15)); });
    WireClient& first = Join();
    const std::string address = first.Address();
    ExpectNothingMore({3});
    // The greeting is the assigned name (code 1), the client's own address (code 7), then one
    // "<name>address" entry (code 2) for each user in the room, here only itself.
    EXPECT_THAT(Texts(first), ElementsAre(Gbk("用户1") + "|||1", address + "|||7",
                                          "<" + Gbk("用户1") + ">" + address + "|||2"));
    ExpectApart(first, 0, 3);

    ASSERT_EQ(Users().UserCount(), 1);
    const std::string port = address.substr(address.find(':') + 1);
    EXPECT_EQ(Cell(0, Column::kUserColumn), QStringLiteral("用户1"));
    EXPECT_EQ(Cell(0, Column::kIpColumn), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Cell(0, Column::kPortColumn).toStdString(), port);
    EXPECT_EQ(Cell(0, Column::kLoginTimeColumn), QStringLiteral("2018-5-7 9:3:15"));
    EXPECT_EQ(Cell(0, Column::kStateColumn), QStringLiteral("正常"));
}

TEST_F(RegistryTest, GreetsASecondClientWithEveryEntryAndAnnouncesItToTheFirst) {
    WireClient& first = Join();
    WireClient& second = Join();
    ExpectNothingMore({4, 4});
    const std::string a = first.Address();
    const std::string b = second.Address();
    // The newcomer's entry list runs in join order and ends with itself; the first client had 3
    // messages and now has a 4th, the newcomer's entry.
    EXPECT_THAT(Texts(second), ElementsAre(Gbk("用户2") + "|||1", b + "|||7",
                                           "<" + Gbk("用户1") + ">" + a + "|||2",
                                           "<" + Gbk("用户2") + ">" + b + "|||2"));
    ExpectApart(second, 0, 4);
    EXPECT_THAT(Texts(first), ElementsAre(Gbk("用户1") + "|||1", a + "|||7",
                                          "<" + Gbk("用户1") + ">" + a + "|||2",
                                          "<" + Gbk("用户2") + ">" + b + "|||2"));
    EXPECT_EQ(Cell(1, Column::kUserColumn), QStringLiteral("用户2"));
}

TEST_F(RegistryTest, RelaysChatToEveryoneThenRenamesTheSenderAndLogsTheLine) {
    WireClient& sender = Join();
    WireClient& listener = Join();
    // The counts are taken before sending, because both clients already hold their greetings and
    // only what follows the chat is compared.
    const size_t senderBefore = Count(sender);
    const size_t listenerBefore = Count(listener);
    const std::string address = sender.Address();
    ASSERT_TRUE(Send(sender, ChatText(Gbk("小明"), Gbk("大家好"))));

    // The relayed line is the avatar URL, the "ouu" marker, the nickname, the sender's IP without
    // its port in angle brackets, the text and code 3; the "|||3" splits off as a separate literal
    // because string literals concatenate only when adjacent.
    const std::string chatLine =
        "http://127.0.0.1/a.png"
        "ouu" +
        Gbk("小明") + "<127.0.0.1>" + Gbk("大家好") + "|||3";
    // The rename notice (code 6) gives the old and the new "<name>address", joined by "||".
    const std::string nameChanged =
        "<" + Gbk("用户1") + ">" + address + "||<" + Gbk("小明") + ">" + address + "|||6";
    for (WireClient* client : {&sender, &listener}) {
        const size_t before = client == &sender ? senderBefore : listenerBefore;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Count(*client) >= before + 2; }, kDeadlineMs));
        const auto texts = Texts(*client);
        EXPECT_THAT(std::vector(texts.begin() + static_cast<long>(before), texts.end()),
                    ElementsAre(chatLine, nameChanged));
        ExpectApart(*client, before, before + 2);
    }
    EXPECT_EQ(Cell(0, Column::kUserColumn), QStringLiteral("小明"));
    EXPECT_EQ(Cell(1, Column::kUserColumn), QStringLiteral("用户2"));
    // The log gets a header "nickname<ip>" in the relay header colour and the body on its own line
    // in the body colour.
    EXPECT_THAT(LogLines(*window_->chatLogEdit()),
                ElementsAre(std::pair{std::string("小明<127.0.0.1>"), ChatLog::kRelayHeaderColour},
                            std::pair{std::string("大家好"), ChatLog::kBodyColour}));

    // The next line carries the name the sender has now.
    ASSERT_TRUE(Send(sender, ChatText(Gbk("明明"), Gbk("改名了"))));
    // This waits for a second code-6 message, because the listener already holds one; the old name
    // in it is "小明", the name the first line set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(listener, "6") >= 2; }, kDeadlineMs));
    EXPECT_EQ(Texts(listener).back(),
              "<" + Gbk("小明") + ">" + address + "||<" + Gbk("明明") + ">" + address + "|||6");
    EXPECT_EQ(Cell(0, Column::kUserColumn), QStringLiteral("明明"));
}

// A storm of joins gives everyone already in the room one UserPresent per
// newcomer, paced apart: seconds of notices. A chat line passes the notices
// still waiting; the notices keep their order, and a newcomer's greeting is
// never passed.
TEST_F(RegistryTest, AChatLinePassesAJoinStormsPresenceNoticesButNoNewcomersGreeting) {
    WireClient& talker = Join();
    constexpr int kStorm = 150;
    std::vector<std::unique_ptr<RawPeer>> storm;
    for (int i = 0; i < kStorm; ++i)
        storm.push_back(std::make_unique<RawPeer>(Port()));
    // The last newcomer is greeted with the whole list while the talker talks.
    clients_.push_back(std::make_unique<WireClient>(Port()));
    reads_.push_back(true);
    WireClient& latecomer = *clients_.back();
    // The rows are the talker, the 150 storm peers and the latecomer.
    const int rows = kStorm + 2;
    // Waiting for every row means AddressOfRow can be read for all of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == rows; }, kDeadlineMs));
    std::vector<std::string> entries;
    for (int row = 0; row < rows; ++row) {
        // Names are numbered by row, so row 0 is 用户1 and the last row is 用户152.
        entries.push_back("<" + Gbk("用户") + std::to_string(row + 1) + ">" +
                          Users().AddressOfRow(row).toStdString() + "|||2");
    }
    ASSERT_TRUE(Send(talker, ChatText(Gbk("小明"), Gbk("大家好"))));

    const std::string chatLine =
        "http://127.0.0.1/a.png"
        "ouu" +
        Gbk("小明") + "<127.0.0.1>" + Gbk("大家好") + "|||3";
    const std::string nameChanged = "<" + Gbk("用户1") + ">" + talker.Address() + "||<" +
                                    Gbk("小明") + ">" + talker.Address() + "|||6";
    // Read as streams: a held-up reader may find two messages in one read.
    auto joined = [](const std::vector<std::string>& messages) {
        std::string all;
        for (const std::string& message : messages)
            all += message;
        return all;
    };
    // The talker: its own line comes back before the storm has all been
    // announced; the notices follow in the order of the joins, and the
    // rename comes after them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return talker.Received().find(nameChanged) != std::string::npos; }, kDeadlineMs));
    const std::string heard = talker.Received();
    const size_t line = heard.find(chatLine);
    ASSERT_NE(line, std::string::npos);
    // If the chat line came after the last storm entry, it would have waited behind the whole
    // storm.
    EXPECT_LT(line, heard.find(entries.back())) << "the line waited for the whole storm";
    // entries[0] is the talker's own entry from its greeting, so once the chat line is cut out,
    // the talker's stream must equal its greeting, every newcomer's notice in join order, and the
    // rename.
    std::vector<std::string> notices = {Gbk("用户1") + "|||1", talker.Address() + "|||7"};
    notices.insert(notices.end(), entries.begin(), entries.end());
    notices.push_back(nameChanged);
    EXPECT_EQ(std::string(heard).erase(line, chatLine.size()), joined(notices));

    // The latecomer: its greeting whole and first, then the line.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return latecomer.Received().find(nameChanged) != std::string::npos; }, kDeadlineMs));
    // The latecomer is the last row, so it is named 用户152, and its whole greeting must come before
    // the chat line and the rename.
    std::vector<std::string> greeting = {Gbk("用户") + std::to_string(rows) + "|||1",
                                         latecomer.Address() + "|||7"};
    greeting.insert(greeting.end(), entries.begin(), entries.end());
    greeting.push_back(chatLine);
    greeting.push_back(nameChanged);
    EXPECT_EQ(latecomer.Received(), joined(greeting));
}

TEST_F(RegistryTest, LogsInSongTiNinePointWithTheBodyInBlack) {
    WireClient& sender = Join();
    ASSERT_TRUE(Send(sender, ChatText(Gbk("小明"), Gbk("第一行"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(sender, "6") >= 1; }, kDeadlineMs));
    // The log's first block is empty, so the header is the second block and the body the third.
    const QTextBlock header = window_->chatLogEdit()->document()->begin().next();
    const QTextCharFormat format = header.begin().fragment().charFormat();
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), QStringLiteral("宋体"));
    EXPECT_EQ(format.fontPointSize(), 9.0);
    EXPECT_FALSE(format.fontWeight() > QFont::Normal);
    EXPECT_FALSE(format.fontItalic());
    EXPECT_EQ(header.next().begin().fragment().charFormat().foreground().color(), QColor(0, 0, 0));
}

TEST_F(RegistryTest, RelaysAPictureShareToEveryoneWithoutLoggingOrRenaming) {
    WireClient& sender = Join();
    WireClient& listener = Join();
    const size_t before = Count(listener);
    // The sender's "ooobiaoqing" and "ouutx%tx" markers come back reduced to "ooo" and "ouu" in
    // the relayed line, which keeps code 77.
    ASSERT_TRUE(Send(sender,
                     "http://127.0.0.1/p.gif"
                     "ooobiaoqing"
                     "http://127.0.0.1/a.png"
                     "ouutx%tx" +
                         Gbk("小明") + "|||77"));
    const std::string line =
        "http://127.0.0.1/p.gif"
        "ooo"
        "http://127.0.0.1/a.png"
        "ouu" +
        Gbk("小明") + "|||77";
    // The sender hears its own share exactly once, and the listener gets one message more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(sender, "77") == 1; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(listener) == before + 1; }, kDeadlineMs));
    ExpectNothingMore({Count(sender), before + 1});
    EXPECT_EQ(Texts(listener).back(), line);
    EXPECT_EQ(CountCode(sender, "6"), 0u);
    EXPECT_EQ(Cell(0, Column::kUserColumn), QStringLiteral("用户1"));
    EXPECT_TRUE(window_->chatLogEdit()->toPlainText().isEmpty());
}

// Blocks the server drops without a word: nothing sent, nothing logged, no
// row touched, and the server goes on serving.
TEST_F(RegistryTest, DropsWhatItCannotReadAndKeepsServing) {
    ServerRoomOptions options;
    // With the burst raised, the fifteen blocks from one client are not throttled, so each is
    // dropped for its content alone; the server is restarted with these options before anyone
    // joins.
    options.limits.floodBurst = 100;  // one client sends them all at once
    StartServer(options);
    WireClient& sender = Join();
    WireClient& listener = Join();
    std::vector<std::string> dropped;
    bool queueCalled = false;
    Registry().SetSongQueueHandler(
        [&](protocol::ClientKind, const std::string&, const QString&) { queueCalled = true; });
    const struct {
        const char* why;
        std::string block;
    } cases[] = {
        {"picture file", Gbk("小明") + "jjshe" + std::string("\x89PNG", 4) + "|||47"},
        {"unknown code", "hello|||2"},
        {"code with a leading zero", "hello|||01"},
        {"code with a blank", "hello|||1 "},
        {"empty code", "hello|||"},
        {"no separator", "just words"},
        {"only the separator", "|||"},
        {"chat without text marker", "http://x/a.pngouutx%tx" + Gbk("坏") + "bq<127.0.0.1>hi|||1"},
        {"chat without address marker", "http://x/a.pngouutx%tx" + Gbk("坏") + "cjbjkhi|||1"},
        {"chat without avatar marker", Gbk("坏") + "bq<127.0.0.1>cjbjkhi|||1"},
        {"picture without avatar marker", "http://x/p.gifooobiaoqinghttp://x/a.png|||77"},
        {"picture without picture marker", "http://x/p.gifhttp://x/a.pngouutx%txnick|||77"},
        {"two messages in one block", ChatText(Gbk("小明"), "a") + ChatText(Gbk("小明"), "b")},
        {"zero byte before the code", std::string("hi\0|||1", 7)},
        {"relay that would hold the code separator", "xtx%tx|bq|cjbjk||text|||1"},
    };
    // Each client's count before the bad blocks; none may grow.
    const std::vector<size_t> seen = Seen();
    for (const auto& c : cases) {
        // Each block on its own: the next goes once the server has read this one.
        ASSERT_TRUE(SendRead(sender, c.block)) << c.why;
    }
    ExpectNothingMore(seen);
    EXPECT_EQ(Cell(0, Column::kUserColumn), QStringLiteral("用户1"));
    EXPECT_EQ(Users().UserCount(), 2);
    EXPECT_TRUE(window_->chatLogEdit()->toPlainText().isEmpty());
    EXPECT_FALSE(queueCalled);

    // After every drop, a valid line still relays and renames, so the connection stayed open.
    ASSERT_TRUE(Send(sender, ChatText(Gbk("小明"), Gbk("还在"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(listener, "6") == 1; }, kDeadlineMs));
    EXPECT_EQ(Cell(0, Column::kUserColumn), QStringLiteral("小明"));
}

// ChatText ends in "|||1", so this block is payload|||1|||4. In the "two messages" case the code
// piece instead reads "1" plus the second payload, which is not a code, so that block is dropped.
TEST_F(RegistryTest, HandlesTheFirstOfTwoMessagesWhenTheSecondPayloadIsEmpty) {
    WireClient& sender = Join();
    // The code piece reads "1" and the third piece is ignored.
    ASSERT_TRUE(Send(sender, ChatText(Gbk("小明"), "a") + "|||4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(sender, "6") == 1; }, kDeadlineMs));
    EXPECT_EQ(CountCode(sender, "3"), 1u);
}

TEST_F(RegistryTest, RelaysAChatWithAnEmptyNicknameAndText) {
    WireClient& sender = Join();
    ASSERT_TRUE(Send(sender, ChatText("", "")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(sender, "6") == 1; }, kDeadlineMs));
    const auto texts = Texts(sender);
    EXPECT_EQ(texts[texts.size() - 2], "http://127.0.0.1/a.pngouu<127.0.0.1>|||3");
    EXPECT_EQ(Cell(0, Column::kUserColumn), QString());
}

TEST_F(RegistryTest, TellsTheOthersOfALeaveWithTheCurrentName) {
    WireClient& leaver = Join();
    WireClient& stayer = Join();
    const std::string address = leaver.Address();
    ASSERT_TRUE(Send(leaver, ChatText(Gbk("小明"), "bye")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(stayer, "6") == 1; }, kDeadlineMs));
    leaver.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(stayer, "5") == 1; }, kDeadlineMs));
    // The leave notice (code 5) carries the name set by chat, not the assigned 用户1.
    EXPECT_EQ(Texts(stayer).back(), "<" + Gbk("小明") + ">" + address + "|||5");
    ASSERT_EQ(Users().UserCount(), 1);
    EXPECT_EQ(Cell(0, Column::kUserColumn), QStringLiteral("用户2"));

    // A newcomer is numbered by the rows there are now.
    WireClient& third = Join();
    // One row remains, so the newcomer is also named 用户2, the same as the stayer: names are not
    // kept unique.
    EXPECT_EQ(Texts(third)[0], Gbk("用户2") + "|||1");
}

TEST_F(RegistryTest, HandsTheSongQueueCodesToTheQueueAndSendsNothing) {
    WireClient& sender = Join();
    std::vector<std::tuple<protocol::ClientKind, std::string, QString>> handed;
    Registry().SetSongQueueHandler(
        [&](protocol::ClientKind kind, const std::string& payload, const QString& address) {
            handed.emplace_back(kind, payload, address);
        });
    const size_t before = Count(sender);
    // Codes 10, 49 and 76 reach the handler as SongRequest, RepeatSongRequest and CutSongRequest,
    // with the payload stripped of its code and the sender's address.
    ASSERT_TRUE(Send(sender, "cgqfmnxmubfdztgqmcs|||10"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() == 1; }, kDeadlineMs));
    ASSERT_TRUE(Send(sender, "cgq:mfnxmubfdztgqmcs|||49"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() == 2; }, kDeadlineMs));
    ASSERT_TRUE(Send(sender, Gbk("小明") + "|||76"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() == 3; }, kDeadlineMs));
    const QString address = QString::fromStdString(sender.Address());
    EXPECT_THAT(handed, ElementsAre(std::tuple{protocol::ClientKind::SongRequest,
                                               std::string("cgqfmnxmubfdztgqmcs"), address},
                                    std::tuple{protocol::ClientKind::RepeatSongRequest,
                                               std::string("cgq:mfnxmubfdztgqmcs"), address},
                                    std::tuple{protocol::ClientKind::CutSongRequest, Gbk("小明"),
                                               address}));
    ExpectNothingMore({before});
}

TEST_F(RegistryTest, OffersFindUserRowAndSendsToAnUnknownAddressNothing) {
    WireClient& first = Join();
    WireClient& second = Join();
    const QString b = QString::fromStdString(second.Address());
    EXPECT_EQ(Registry().FindUserRow(b), 1);
    EXPECT_EQ(Registry().FindUserRow(QStringLiteral("127.0.0.1:1")), std::nullopt);
    // A row past the end gives an empty ip and port around the ':', and no client has that
    // address.
    EXPECT_EQ(Registry().AddressOfRow(5), QStringLiteral(":"));
    const size_t before = Count(first);
    Registry().SendToClient(QStringLiteral(":"), "x|||4");
    Registry().BroadcastToAll("all|||4");
    // The first client gains exactly one message, the broadcast, so the send to ":" reached
    // nobody.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(first) == before + 1; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(second, "4") == 1; }, kDeadlineMs));
    EXPECT_EQ(Texts(first).back(), "all|||4");
}

}  // namespace
}  // namespace vinylo::server
