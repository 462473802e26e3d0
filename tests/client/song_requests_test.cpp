// Song requests over a real loopback connection to a listening test peer:
// the exact bytes of SongRequest and RepeatSongRequest, the requested-songs
// list and its buttons, failed sends, and the list kept in gq.ini.
#include "client/search/song_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "client/client_models.h"
#include "client/client_settings.h"
#include "client/search/list_ini.h"
#include "platform/client_socket.h"
#include "protocol/client_messages.h"
#include "protocol/framing.h"
#include "tests/client/search_client_fixture.h"
#include "tests/support/wire_listener.h"

namespace vinylo::client {
namespace {

using ::testing::ElementsAre;
using testing::JsonAnswer;
using testing::kDeadlineMs;
using vinylo::testing::HttpRequest;
using vinylo::testing::LoopbackHttpServer;
using vinylo::testing::WireClient;
using vinylo::testing::WireListener;
using namespace std::chrono_literals;

// GBK bytes of the texts the tests use.
const std::string kQingTian = "\xC7\xE7\xCC\xEC";            // 晴天
const std::string kZhouJieLun = "\xD6\xDC\xBD\xDC\xC2\xD7";  // 周杰伦
const std::string kXiaoMing = "\xD0\xA1\xC3\xF7";            // 小明

class SongRequestsTest : public testing::SearchClientFixture {
protected:
    void SetUp() override {
        SearchClientFixture::SetUp();
        client().settings().SetNickname(QStringLiteral("小明"));
    }

    // Connects the client to the listening peer and returns the peer's side.
    void Connect() {
        ASSERT_TRUE(listener_.IsListening());
        client().settings().SetServerIp(QStringLiteral("127.0.0.1"));
        client().settings().SetServerPort(QString::number(listener_.port()));
        client().connection().ConnectToServer(false);
        // The connect starts from the event loop; the kernel completes it
        // before anyone accepts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client().socket().IsConnected(); }, kDeadlineMs));
        server_ = listener_.Accept(std::chrono::milliseconds(kDeadlineMs));
        ASSERT_NE(server_, nullptr);
    }

    // Waits until the peer has received `bytes` in all after the client's
    // offer of framing (which this peer, an older server, ignores), and
    // returns them.
    std::string ReceivedOnce(size_t bytes) {
        const std::string hello = protocol::framing::HelloMessage();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return server_->Received().size() >= hello.size() + bytes; }, kDeadlineMs));
        const std::string received = server_->Received();
        EXPECT_EQ(received.substr(0, hello.size()), hello);
        return received.substr(hello.size());
    }

    void AddResult(const QString& title, const QString& singer, const QString& url,
                   const QString& cover) {
        results().Append({{title, singer, url, cover}});
    }

    std::vector<QString> RequestedTitles() {
        std::vector<QString> titles;
        for (int row = 0; row < requested().SongCount(); ++row)
            titles.push_back(requested().SongAt(row).title);
        return titles;
    }

    QString RequestedStatus() { return requestedPage().statusLine()->text(); }

    WireListener listener_;
    std::unique_ptr<WireClient> server_;
};

TEST_F(SongRequestsTest, RequestsGoOutExactlyAndTheListShowsNewestFirst) {
    Connect();
    AddResult(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("http://h/1.mp3"),
              QStringLiteral("http://h/1.jpg"));
    AddResult(QStringLiteral("B"), QString(), QStringLiteral("http://h/2.mp3"), QString());

    DoubleClickRow(searchPage().results(), 0);
    const std::string first = "http://h/1.jpggqfm" + kXiaoMing + "xmhttp://h/1.mp3bfdz" +
                              kQingTian + "gqmc" + kZhouJieLun + "|||10";
    EXPECT_EQ(ReceivedOnce(first.size()), first);
    EXPECT_EQ(status(), QStringLiteral("点播歌曲《晴天》成功！"));

    DoubleClickRow(searchPage().results(), 1);
    const std::string second = "gqfm" + kXiaoMing + "xmhttp://h/2.mp3bfdzBgqmc|||10";
    EXPECT_EQ(ReceivedOnce(first.size() + second.size()), first + second);
    EXPECT_EQ(status(), QStringLiteral("点播歌曲《B》成功！"));
    EXPECT_THAT(RequestedTitles(), ElementsAre(QStringLiteral("B"), QStringLiteral("晴天")));
    EXPECT_EQ(requested().SongAt(1),
              (SongRecord{QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                          QStringLiteral("http://h/1.mp3"), QStringLiteral("http://h/1.jpg")}));

    // Again from the requested songs: the list stays as it is.
    client().window().ShowPage(ClientWindow::kRequestedPage);
    EXPECT_EQ(RequestedStatus(), QStringLiteral("双击已点歌曲目录可点歌！"));
    DoubleClickRow(requestedPage().list(), 1);
    const std::string repeat = "http://h/1.jpggq:mf" + kXiaoMing + "xmhttp://h/1.mp3bfdz" +
                               kQingTian + "gqmc" + kZhouJieLun + "|||49";
    EXPECT_EQ(ReceivedOnce(first.size() + second.size() + repeat.size()), first + second + repeat);
    EXPECT_EQ(RequestedStatus(), QStringLiteral("点播歌曲《晴天》成功！"));
    EXPECT_THAT(RequestedTitles(), ElementsAre(QStringLiteral("B"), QStringLiteral("晴天")));
    EXPECT_EQ(requestedPage().list()->SelectedRow(), 1);

    // Each message went out on its own.
    EXPECT_THAT(server_->BlockTexts(),
                ElementsAre(protocol::framing::HelloMessage(), first, second, repeat));

    // The list as the exit saves it and the next start loads it.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gq.ini"));
    ASSERT_TRUE(SaveListToIni(requested(), ListViewSettingsOf(*requestedPage().list()), file));
    ClientModels next;
    LoadListFromIni(next.requestedSongs, file);
    ASSERT_EQ(next.requestedSongs.SongCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(next.requestedSongs.SongAt(row), requested().SongAt(row));
}

TEST_F(SongRequestsTest, AFailedSendSaysSoAndTheSongIsStillRecorded) {
    ASSERT_FALSE(client().socket().IsConnected());
    AddResult(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("http://h/1.mp3"),
              QString());
    DoubleClickRow(searchPage().results(), 0);
    EXPECT_EQ(status(), QStringLiteral("点播失败！"));
    EXPECT_THAT(RequestedTitles(), ElementsAre(QStringLiteral("晴天")));

    client().window().ShowPage(ClientWindow::kRequestedPage);
    DoubleClickRow(requestedPage().list(), 0);
    EXPECT_EQ(RequestedStatus(), QStringLiteral("点播失败！"));
    EXPECT_THAT(RequestedTitles(), ElementsAre(QStringLiteral("晴天")));
    EXPECT_TRUE(Boxes().empty()) << "the status line says it; no box";
}

TEST_F(SongRequestsTest, ADoubleClickBesideTheRowsRequestsNothing) {
    Connect();
    AddResult(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("http://h/1.mp3"),
              QString());
    ui::ReportView* view = searchPage().results();
    const QPoint below(40, view->viewport()->height() - 10);
    ASSERT_FALSE(view->indexAt(below).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(requested().RowCount(), 0);

    // The first bytes the server sees after the offer of framing are the
    // request that follows.
    DoubleClickRow(view, 0);
    const std::string request =
        "gqfm" + kXiaoMing + "xmhttp://h/1.mp3bfdz" + kQingTian + "gqmc" + kZhouJieLun + "|||10";
    EXPECT_EQ(ReceivedOnce(request.size()), request);
    EXPECT_EQ(requested().RowCount(), 1);
}

TEST_F(SongRequestsTest, DeleteTakesTheSelectedRowOnlyAndClearTakesAll) {
    for (const char* title : {"A", "B", "C"})
        requested().Append({{.title = QString::fromLatin1(title)}});
    client().window().ShowPage(ClientWindow::kRequestedPage);
    QPushButton* remove = requestedPage().deleteSelectedButton();
    EXPECT_EQ(remove->text(), QStringLiteral("删除选中项"));

    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(requested().RowCount(), 3) << "nothing selected, nothing deleted";
    requestedPage().list()->SelectRow(1);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_THAT(RequestedTitles(), ElementsAre(QStringLiteral("A"), QStringLiteral("C")));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_THAT(RequestedTitles(), ElementsAre(QStringLiteral("A"), QStringLiteral("C")))
        << "a second click has no row to take";

    QTest::mouseClick(requestedPage().clearButton(), Qt::LeftButton);
    EXPECT_EQ(requested().RowCount(), 0);
    EXPECT_EQ(requested().ColumnCount(), 4) << "the columns stay";
}

TEST_F(SongRequestsTest, TitlesFoundInAUtf8AnswerReachTheServerAsGbkWhole) {
    LoopbackHttpServer endpoint([](const HttpRequest&) {
        return JsonAnswer(
            R"({"data":[{"title":"晴天🎵好","author":"周杰伦","url":"http://h/1.mp3","pic":""}]})");
    });
    client().settings().SetSearchEndpoint(testing::Utf8(endpoint.Url("/music/so/")));
    ASSERT_TRUE(Search(QStringLiteral("晴天")));
    Connect();
    DoubleClickRow(searchPage().results(), 0);
    // GB18030 carries what GBK cannot: the emoji takes four bytes and the
    // rest of the title follows it.
    const std::string title = kQingTian + "\x94\x39\xC1\x39" + "\xBA\xC3";
    const std::string expected =
        "gqfm" + kXiaoMing + "xmhttp://h/1.mp3bfdz" + title + "gqmc" + kZhouJieLun + "|||10";
    const std::string received = ReceivedOnce(expected.size());
    EXPECT_EQ(received, expected);

    // The server reads the whole title back.
    const std::optional<protocol::SongRequestFields> read =
        protocol::ParseSongRequest(std::string_view(received).substr(0, received.size() - 5),
                                   protocol::ClientKind::SongRequest);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->title, title);
    EXPECT_EQ(status(), QStringLiteral("点播歌曲《晴天🎵好》成功！"));
}

// The component on its own, with no page: the models and the socket are all
// it needs, and it tells its outcome by signal.
TEST(SongRequestsAloneTest, WorksOnTheModelsAndSaysWhatBecameOfEachRequest) {
    SongListModel results(SongListModel::SearchResultColumns());
    SongListModel requested(SongListModel::RequestedSongColumns());
    ClientSettings settings;
    platform::ClientSocket socket;  // never connected: every send fails
    SongRequests requests(results, requested, settings, socket);
    QSignalSpy outcomes(&requests, &SongRequests::resultRequested);
    QSignalSpy repeats(&requests, &SongRequests::repeatRequested);

    results.Append({{QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                     QStringLiteral("http://h/1.mp3"), QString()}});
    requests.RequestResult(1);  // no such row
    requests.RequestResult(0);
    ASSERT_EQ(outcomes.count(), 1);
    EXPECT_EQ(outcomes[0][0].toString(), QStringLiteral("点播失败！"));
    EXPECT_EQ(requested.SongAt(0), results.SongAt(0));

    requests.RepeatRequest(0);
    ASSERT_EQ(repeats.count(), 1);
    EXPECT_EQ(requested.SongCount(), 1);
    requests.Remove(-1);
    EXPECT_EQ(requested.SongCount(), 1);
    requests.Remove(0);
    EXPECT_EQ(requested.SongCount(), 0);
}

}  // namespace
}  // namespace vinylo::client
