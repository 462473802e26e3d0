// The song search and requests with the system's other programs: the LAN's
// catalogue (vinylo_catalog's service over a real library folder) and the
// server program itself, whose player fetches the requested song.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <filesystem>
#include <map>

#include "catalog/catalog_service.h"
#include "catalog/picture_store.h"
#include "catalog/song_library.h"
#include "platform/fetch_url.h"
#include "protocol/framing.h"
#include "tests/catalog/song_files.h"
#include "tests/client/search_client_fixture.h"
#include "tests/support/sine_wav.h"
#include "tests/support/wire_client.h"
#include "tests/support/wire_listener.h"

namespace vinylo::client {
namespace {

using testing::JsonAnswer;
using testing::kDeadlineMs;
using ::testing::MatchesRegex;
using testing::Utf8;
using vinylo::testing::HttpRequest;
using vinylo::testing::HttpResponse;
using vinylo::testing::LoopbackHttpServer;
using vinylo::testing::WireClient;
using vinylo::testing::WireListener;
using namespace std::chrono_literals;

// Gives every test a nickname. ConnectTo points the settings at a local port and connects through
// the connection object rather than through the window's button.
class SearchSystemTest : public testing::SearchClientFixture {
protected:
    void SetUp() override {
        SearchClientFixture::SetUp();
        client().settings().SetNickname(QStringLiteral("小明"));
    }

    void ConnectTo(uint16_t port) {
        client().settings().SetServerIp(QStringLiteral("127.0.0.1"));
        client().settings().SetServerPort(QString::number(port));
        client().connection().ConnectToServer(false);
    }
};

TEST_F(SearchSystemTest, TheCataloguesSearchFindsASongAndADoubleClickRequestsIt) {
    QTemporaryDir temp;
    const std::string root = temp.filePath(QStringLiteral("library")).toStdString();
    // One song sits in a subfolder and one at the top level, so the search must walk the folder
    // tree and still return a single match.
    catalog::testing::WriteWav(root + "/周杰伦/晴天.wav", {"晴天", "周杰伦", {}});
    catalog::testing::WriteWav(root + "/七里香.wav", {"七里香", "周杰伦", {}});
    catalog::SongLibrary library(root);
    QSignalSpy scanned(&library, &catalog::SongLibrary::scanned);
    library.Rescan();
    ASSERT_TRUE(scanned.wait(kDeadlineMs));
    // This catalogue's picture store is given 1 << 20, that is 1,048,576.
    catalog::PictureStore pictures(temp.filePath(QStringLiteral("pictures")), 1 << 20);
    catalog::CatalogService service(library, pictures, {});
    ASSERT_TRUE(service.Start("127.0.0.1", 0));
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    // The search endpoint is the catalogue's base address plus "/music/so/".
    client().settings().SetSearchEndpoint(Utf8(base + "/music/so/"));

    // Searching "qingtian" must give exactly one row: 晴天, not 七里香.
    ASSERT_TRUE(Search(QStringLiteral("qingtian")));
    ASSERT_EQ(results().RowCount(), 1);
    EXPECT_EQ(results().CellText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(results().CellText(0, 1), QStringLiteral("晴天"));
    EXPECT_EQ(results().CellText(0, 2), QStringLiteral("周杰伦"));
    const std::string url = results().SongAt(0).playUrl.toStdString();
    const std::string cover = results().SongAt(0).coverUrl.toStdString();
    // Both addresses carry 16 lowercase hex digits after the catalogue's base, with ".wav" kept on
    // the song.
    EXPECT_THAT(url, MatchesRegex(base + "/songs/[0-9a-f]{16}\\.wav"));
    EXPECT_THAT(cover, MatchesRegex(base + "/covers/[0-9a-f]{16}"));
    EXPECT_EQ(status(), QStringLiteral("查询成功1条数据"));
    // The addresses lead to the song: the catalogue built them from our Host line.
    EXPECT_EQ(platform::FetchUrl(url).toStdString(),
              catalog::testing::ReadFile(root + "/周杰伦/晴天.wav"));

    // A bare listener stands in for the server, so the exact bytes the client sends can be
    // compared.
    WireListener listener;
    ConnectTo(listener.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().socket().IsConnected(); }, kDeadlineMs));
    std::unique_ptr<WireClient> server = listener.Accept(std::chrono::milliseconds(kDeadlineMs));
    ASSERT_NE(server, nullptr);
    DoubleClickRow(searchPage().results(), 0);
    // The expected request joins the cover address, fixed GBK fields, the play address and more
    // GBK fields in the order shown, and ends in "|||10".
    const std::string request = cover + "gqfm\xD0\xA1\xC3\xF7xm" + url +
                                "bfdz\xC7\xE7\xCC\xECgqmc\xD6\xDC\xBD\xDC\xC2\xD7|||10";
    // After the offer of framing, which this peer, an older server, ignores.
    const std::string hello = protocol::framing::HelloMessage();
    // The wait ends once enough bytes have arrived; the exact comparison after it then fails on
    // any missing or extra byte.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server->Received().size() >= hello.size() + request.size(); }, kDeadlineMs));
    EXPECT_EQ(server->Received(), hello + request);
    EXPECT_EQ(status(), QStringLiteral("点播歌曲《晴天》成功！"));
    EXPECT_EQ(requested().SongAt(0).playUrl.toStdString(), url);
    // Stopped explicitly before `library` and `pictures` go out of scope.
    service.Stop();
}

// The server program, started as users start it, on an ephemeral port.
class ServerProgram {
public:
    // The display variables are removed, so the child does not inherit this test's display or
    // platform settings. Port 0 for both the room and the web side lets the program choose free
    // ports.
    ServerProgram() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process_.setProcessEnvironment(environment);
        process_.start(
            QStringLiteral(VINYLO_SERVER_BINARY),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--web-port"),
             QStringLiteral("0"), QStringLiteral("--audio-output"), QStringLiteral("null")});
    }
    // terminate asks the program to end; if it is still running after 20 seconds it is killed.
    ~ServerProgram() {
        process_.terminate();
        if (!process_.waitForFinished(20000))
            process_.kill();
    }

    // The port it listens on, once it says so; 0 if it never does.
    uint16_t WaitForPort() {
        uint16_t port = 0;
        const bool said = QTest::qWaitFor(
            [&] {
                // readAllStandardError returns only new output, so errors_ accumulates everything
                // across polls and keeps it for failure messages.
                errors_ += process_.readAllStandardError().toStdString();
                const auto at = errors_.find("listening on port ");
                // Requiring a newline after the phrase means the whole number has arrived, not
                // just its first digits.
                if (at == std::string::npos || errors_.find('\n', at) == std::string::npos)
                    return false;
                // 18 is the length of "listening on port ". For "listening on port 40123\n",
                // substr gives "40123\n" and stoi reads 40123.
                port = static_cast<uint16_t>(std::stoi(errors_.substr(at + 18)));
                return true;
            },
            60000);
        // A program that never reports a port within 60 seconds gives 0, which the test checks
        // against.
        return said ? port : 0;
    }
    const std::string& errors() const { return errors_; }

private:
    QProcess process_;
    std::string errors_;
};

// Blocks, each a message, whose code is `code`.
std::vector<std::string> WithCode(const WireClient& client, const std::string& code) {
    std::vector<std::string> found;
    for (const std::string& block : client.BlockTexts()) {
        // With block "abc|||87" and code "87": the size 8 is greater than 5, so the comparison
        // starts at offset 3 and matches "|||87".
        if (block.size() > code.size() + 3 &&
            block.compare(block.size() - code.size() - 3, std::string::npos, "|||" + code) == 0)
            found.push_back(block);
    }
    return found;
}

TEST_F(SearchSystemTest, TheServerPlaysTheRequestedSongAndSaysWhoAskedForIt) {
    const std::map<std::string, std::string> songs = {
        {"/songs/qingtian.wav", vinylo::testing::SineWav(300ms)}};
    std::string answer;  // set before the first search
    // The handler captures `answer` by reference, so it serves the text assigned below. The text
    // needs web.Url, which exists only once the server is built.
    LoopbackHttpServer web([&](const HttpRequest& request) {
        return request.method == "POST" ? JsonAnswer(answer)
                                        : vinylo::testing::ServeSong(request, songs);
    });
    answer = R"({"data":[{"title":"晴天","author":"周杰伦","url":")" +
             web.Url("/songs/qingtian.wav") + R"(","pic":"http://127.0.0.1:9/cover.jpg"}]})";
    ServerProgram program;
    const uint16_t port = program.WaitForPort();
    ASSERT_NE(port, 0) << program.errors();
    // A second raw listener in the room, whose received blocks show what the server sends
    // everyone. The wait for three message ends lets its greeting finish first.
    WireClient room(port);  // another listener in the room
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.MessageEnds() >= 3; }, kDeadlineMs));

    client().settings().SetSearchEndpoint(Utf8(web.Url("/music/so/")));
    // The search needs only the web endpoint, so it runs before connecting; the double-click needs
    // the connection.
    ASSERT_TRUE(Search(QStringLiteral("晴天")));
    ConnectTo(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().socket().IsConnected(); }, kDeadlineMs));
    DoubleClickRow(searchPage().results(), 0);
    EXPECT_EQ(status(), QStringLiteral("点播歌曲《晴天》成功！"));

    const std::string nowPlaying =
        "\xB5\xB1\xC7\xB0\xB8\xE8\xC7\xFA\xC0\xB4\xD7\xD4 \xD0\xA1\xC3\xF7 "
        "\xB5\xE3\xB2\xA5\xB5\xC4\xA1\xB6\xC7\xE7\xCC\xEC\xA1\xB7|||89";  // 当前歌曲来自 小明
                                                                          // 点播的《晴天》
    const auto songFetches = [&] {
        size_t n = 0;
        for (const HttpRequest& request : web.Requests())
            n += request.method == "GET" && request.target == "/songs/qingtian.wav";
        return n;
    };
    // Waits for exactly one block with code 89; a second one this early would keep the count from
    // settling at 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithCode(room, "89").size() == 1; }, kDeadlineMs))
        << program.errors();
    EXPECT_EQ(WithCode(room, "89")[0], nowPlaying);
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithCode(room, "87").size() == 1; }, kDeadlineMs));
    EXPECT_EQ(WithCode(room, "87")[0], "http://127.0.0.1:9/cover.jpg|||87");
    ASSERT_TRUE(QTest::qWaitFor([&] { return songFetches() >= 1; }, kDeadlineMs))
        << "the server's player fetches the play URL";

    // Again from the requested songs: played once more, announced again.
    client().window().ShowPage(ClientWindow::kRequestedPage);
    // The second request comes from the requested-songs page, so the server must play the song and
    // announce it again.
    DoubleClickRow(requestedPage().list(), 0);
    EXPECT_EQ(requestedPage().statusLine()->text(), QStringLiteral("点播歌曲《晴天》成功！"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithCode(room, "89").size() == 2; }, kDeadlineMs))
        << program.errors();
    EXPECT_EQ(WithCode(room, "89")[1], nowPlaying);
    ASSERT_TRUE(QTest::qWaitFor([&] { return songFetches() >= 2; }, kDeadlineMs));
    // Requesting the same song again leaves one row in the requested list, not two.
    EXPECT_EQ(requested().RowCount(), 1);
}

}  // namespace
}  // namespace vinylo::client
