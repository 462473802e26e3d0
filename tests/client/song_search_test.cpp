// The page "在线点歌" over a loopback search endpoint that records every
// request: what goes out byte for byte, paging and numbering, sources,
// failures, one request at a time, and answers in other encodings.
#include "client/search/song_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <atomic>
#include <string>

#include "client/client_settings.h"
#include "client/search/search_request.h"
#include "protocol/gbk.h"
#include "tests/client/search_client_fixture.h"
#include "ui/click_label.h"
#include "ui/image_button.h"

namespace vinylo::client {
namespace {

using ::testing::ElementsAre;
using testing::JsonAnswer;
using testing::Utf8;
using vinylo::testing::HttpRequest;
using vinylo::testing::HttpResponse;
using vinylo::testing::LoopbackHttpServer;
using namespace std::chrono_literals;

// `count` songs numbered from `first`, as a search endpoint lists them.
std::string Songs(int first, int count) {
    std::string data;
    for (int n = first; n < first + count; ++n) {
        const std::string i = std::to_string(n);
        // Only entries after the first get a leading comma. Songs(1, 2) yields two objects, 歌1 and
        // 歌2, with matching singer, url and pic numbers; Songs(0, 0) yields {"data":[]}.
        data += std::string(data.empty() ? "" : ",") + R"({"title":"歌)" + i +
                R"(","author":"歌手)" + i + R"(","url":"http://127.0.0.1:9/s/)" + i +
                R"(.mp3","pic":"http://127.0.0.1:9/p/)" + i + R"(.jpg"})";
    }
    return R"({"data":[)" + data + "]}";
}

// The page number the request's form asks for.
int PageOf(const HttpRequest& request) {
    // Skips the six characters of "&page=" after the last match and parses the rest, so
    // "input=abc&filter=name&type=qq&page=2" gives 2.
    return std::stoi(request.body.substr(request.body.rfind("&page=") + 6));
}

std::string Gzip(const std::string& data) {
    // windowBits 31 (15 plus 16) asks zlib for a gzip header and trailer rather than a zlib
    // wrapper, matching the Content-Encoding: gzip the answers declare.
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that a single deflate call with Z_FINISH completes. The
    // string is then cut to total_out.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class SongSearchTest : public testing::SearchClientFixture {
protected:
    void UseEndpoint(const LoopbackHttpServer& server) {
        client().settings().SetSearchEndpoint(Utf8(server.Url("/music/so/")));
    }
    // All cells of one result row, in column order. The paging test shows the order: number,
    // title, singer, url, cover.
    std::vector<QString> Row(int row) {
        std::vector<QString> cells;
        for (int c = 0; c < results().ColumnCount(); ++c)
            cells.push_back(results().CellText(row, c));
        return cells;
    }
    // Exactly one message box with the info caption. The list is cleared, so the next call sees
    // only boxes raised after this one.
    void ExpectOneBox(const char16_t* text) {
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, QString::fromUtf16(text));
        EXPECT_EQ(Boxes()[0].caption, QStringLiteral("信息："));
        Boxes().clear();
    }
};

TEST_F(SongSearchTest, TheRequestGoesOutByteForByte) {
    LoopbackHttpServer server([](const HttpRequest&) { return JsonAnswer(Songs(1, 1)); });
    UseEndpoint(server);
    // The port is part of the host, and it appears in Host, Origin and Referer alike.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // The words are sent percent-encoded as UTF-8. A space becomes %20, and '_', '/', '~' and '*'
    // are encoded while '.' and '-' are kept, so "a_b/c.d-e" goes out as "a%5Fb%2Fc.d-e".
    const struct {
        const char* words;
        std::string input;
    } cases[] = {
        {"春天 的花", "%E6%98%A5%E5%A4%A9%20%E7%9A%84%E8%8A%B1"},
        {"a_b/c.d-e", "a%5Fb%2Fc.d-e"},
        {"~*", "%7E%2A"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].words);
        ASSERT_TRUE(Search(QString::fromUtf8(cases[i].words)));
        // The filter stays "name", the type is the default first source, and a new search always
        // asks for page 1.
        const std::string body = "input=" + cases[i].input + "&filter=name&type=qq&page=1";
        // The whole request, with the headers in this exact order and nothing else, is compared to
        // the raw bytes the server recorded.
        const std::string expected =
            "POST /music/so/ HTTP/1.1\r\n"
            "Host: " +
            host +
            "\r\n"
            "Connection: keep-alive\r\n"
            "Content-Length: " +
            std::to_string(body.size()) +
            "\r\n"
            "Accept: application/json, text/javascript, */*; q=0.01\r\n"
            "Origin: http://" +
            host +
            "\r\n"
            "X-Requested-With: XMLHttpRequest\r\n"
            "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/38.0.2125.122 Safari/537.36 SE 2.X MetaSr 1.0\r\n"
            "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
            "Referer: http://" +
            host +
            "/music/so/\r\n"
            "Accept-Encoding: gzip,deflate\r\n"
            "Accept-Language: zh-CN,zh;q=0.8\r\n"
            "\r\n" +
            body;
        // One request per search: no retry and no second request reached the server.
        ASSERT_EQ(server.RequestCount(), i + 1);
        EXPECT_EQ(server.Requests()[i].raw, expected);
    }
}

TEST_F(SongSearchTest, PagesAreNumberedOnAndANewSearchStartsAtPageOneAgain) {
    LoopbackHttpServer server([](const HttpRequest& request) {
        // Pages 1 to 3 hold 20 songs each, numbered on from the previous page; page 2, for
        // example, is Songs(21, 20). Later pages are empty.
        const int page = PageOf(request);
        return JsonAnswer(page <= 3 ? Songs((page - 1) * 20 + 1, 20) : Songs(0, 0));
    });
    UseEndpoint(server);
    ASSERT_TRUE(Search(QStringLiteral("晴天")));
    EXPECT_EQ(status(), QStringLiteral("查询成功20条数据"));
    ASSERT_TRUE(LoadMore());
    ASSERT_TRUE(LoadMore());
    EXPECT_EQ(status(), QStringLiteral("查询成功60条数据"));
    ASSERT_EQ(results().RowCount(), 60);
    // Column 0 numbers rows from 1 across all pages, so row 59 shows 60, and each JSON field lands
    // in its own column.
    for (int row = 0; row < 60; ++row) {
        const QString n = QString::number(row + 1);
        ASSERT_EQ(Row(row),
                  (std::vector<QString>{
                      n, QStringLiteral("歌") + n, QStringLiteral("歌手") + n,
                      QStringLiteral("http://127.0.0.1:9/s/") + n + QStringLiteral(".mp3"),
                      QStringLiteral("http://127.0.0.1:9/p/") + n + QStringLiteral(".jpg")}));
    }

    // Pages past the end bring nothing; the count is the list's.
    for (int page = 4; page <= 10; ++page)
        ASSERT_TRUE(LoadMore());
    EXPECT_EQ(status(), QStringLiteral("查询成功60条数据"));
    const HttpRequest tenth = server.Requests().back();
    EXPECT_THAT(tenth.body, ::testing::EndsWith("&page=10"));
    // With a two-digit page the body grows by one byte, and Content-Length must follow it.
    EXPECT_EQ(tenth.Header("Content-Length"), std::to_string(tenth.body.size()));

    // A new search replaces the list and asks for page 1 again, so numbering restarts and row 19
    // shows 20.
    ASSERT_TRUE(Search(QStringLiteral("七里香")));
    EXPECT_EQ(PageOf(server.Requests().back()), 1);
    EXPECT_EQ(results().RowCount(), 20);
    EXPECT_EQ(results().CellText(19, 0), QStringLiteral("20"));
    EXPECT_EQ(status(), QStringLiteral("查询成功20条数据"));
    std::vector<int> pages;
    for (const HttpRequest& request : server.Requests())
        pages.push_back(PageOf(request));
    // Every page from 1 to 10 was asked for exactly once, in order, before the new search went
    // back to 1.
    EXPECT_THAT(pages, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SongSearchTest, AnEmptyDataArrayFindsNoRows) {
    LoopbackHttpServer server([](const HttpRequest&) { return JsonAnswer(R"({"data":[]})"); });
    UseEndpoint(server);
    results().Append({{.title = QStringLiteral("旧的")}});
    ASSERT_TRUE(Search(QStringLiteral("没有的歌")));
    EXPECT_EQ(results().RowCount(), 0);
    EXPECT_EQ(status(), QStringLiteral("查询成功0条数据"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SongSearchTest, TheListHoldsAtMostItsBoundHoweverManySongsCome) {
    const int bound = SongSearch::kMaxResultRows;
    LoopbackHttpServer server([&](const HttpRequest& request) {
        // Every page brings 7000 songs numbered on, so the bound is crossed however small it is.
        return JsonAnswer(Songs((PageOf(request) - 1) * 7000 + 1, 7000));
    });
    UseEndpoint(server);
    ASSERT_TRUE(Search(QStringLiteral("晴天")));
    ASSERT_TRUE(LoadMore());
    EXPECT_EQ(results().RowCount(), bound);
    // The last kept row carries number and title bound, so the first songs are kept and the
    // surplus is dropped. A further load more leaves the count unchanged.
    EXPECT_EQ(results().CellText(bound - 1, 0), QString::number(bound));
    EXPECT_EQ(results().CellText(bound - 1, 1), QStringLiteral("歌") + QString::number(bound));
    ASSERT_TRUE(LoadMore());
    EXPECT_EQ(results().RowCount(), bound);
    EXPECT_EQ(status(), QStringLiteral("查询成功%1条数据").arg(bound));
}

TEST_F(SongSearchTest, AnAnswerThatDoesNotReadSaysNothingFound) {
    // A one-second total timeout, so the case that never answers ends quickly.
    MakeClient([] {
        platform::HttpLimits limits = kWebRequestLimits;
        limits.totalTimeout = 1s;
        return limits;
    }());
    std::optional<uint16_t> closedPort;
    {
        // The server lives only inside this block, so its port has nobody listening once the block
        // ends.
        LoopbackHttpServer gone([](const HttpRequest&) { return HttpResponse{}; });
        closedPort = gone.port();
    }
    HttpResponse errorPage = JsonAnswer("<html><body>Internal error</body></html>", "text/html");
    errorPage.status = 500;
    errorPage.reason = "Oops";
    HttpResponse closed;
    closed.closeWithoutAnswer = true;
    HttpResponse silent;
    silent.neverAnswer = true;
    // Each answer the search cannot read must end the same way: an emptied list, the same status
    // and one box.
    const struct {
        const char* name;
        HttpResponse answer;
        bool unreachable = false;
    } cases[] = {
        {"an HTML error page", errorPage},
        {"an empty body", JsonAnswer("")},
        {"null", JsonAnswer("null")},
        {"a connection closed unanswered", closed},
        {"no answer within the time limit", silent},
        {"nobody listening", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const HttpRequest&) { return c.answer; });
        UseEndpoint(server);
        // The unreachable case replaces the endpoint set just above with the closed port.
        if (c.unreachable) {
            client().settings().SetSearchEndpoint(
                QStringLiteral("http://127.0.0.1:%1/music/so/").arg(*closedPort));
        }
        // An old row before each search shows that the failed search still empties the list.
        results().Append({{.title = QStringLiteral("旧的")}});
        EXPECT_FALSE(Search(QStringLiteral("晴天")));
        EXPECT_EQ(results().RowCount(), 0) << "a new search empties the list";
        EXPECT_EQ(status(), QStringLiteral("没找到"));
        ExpectOneBox(u"没找到");
        // After a failure the search is no longer busy, so the next request can go out.
        EXPECT_FALSE(client().search().busy());
    }
}

TEST_F(SongSearchTest, AFailedLoadMoreKeepsTheRowsAndAsksForThatPageAgain) {
    std::atomic<bool> failing{false};
    LoopbackHttpServer server([&](const HttpRequest& request) {
        // While failing, every page gets an HTML answer instead of JSON.
        if (failing)
            return JsonAnswer("<html>busy</html>", "text/html");
        return JsonAnswer(Songs((PageOf(request) - 1) * 20 + 1, 20));
    });
    UseEndpoint(server);
    ASSERT_TRUE(Search(QStringLiteral("晴天")));
    failing = true;
    // The failed page keeps the 20 rows, resets the button text and raises one box.
    EXPECT_FALSE(LoadMore());
    ExpectOneBox(u"没找到");
    EXPECT_EQ(results().RowCount(), 20);
    EXPECT_EQ(searchPage().loadMoreButton()->text(), QStringLiteral("加载更多"));
    EXPECT_EQ(status(), QStringLiteral("没找到"));

    failing = false;
    ASSERT_TRUE(LoadMore());
    // The retry asks for page 2 again, not page 3: a failed load more does not use up its page.
    EXPECT_EQ(PageOf(server.Requests().back()), 2);
    EXPECT_EQ(results().RowCount(), 40);
    EXPECT_EQ(results().CellText(39, 1), QStringLiteral("歌40"));
    EXPECT_EQ(status(), QStringLiteral("查询成功40条数据"));
}

TEST_F(SongSearchTest, WhileARequestIsUnderWayAnotherSearchOrLoadMoreIsIgnored) {
    std::atomic<bool> release{false};
    LoopbackHttpServer server([&](const HttpRequest& request) {
        // The page 1 request is held until release, which keeps the first search busy for the
        // clicks below.
        while (PageOf(request) == 1 && !release)
            std::this_thread::sleep_for(5ms);
        return JsonAnswer(Songs((PageOf(request) - 1) * 20 + 1, 20));
    });
    UseEndpoint(server);
    QSignalSpy answered(&client().search(), &SongSearch::answered);
    Type(QStringLiteral("晴天"));
    QTest::keyClick(searchPage().searchBox(), Qt::Key_Return);
    ASSERT_TRUE(client().search().busy());
    EXPECT_EQ(status(), QStringLiteral("加载中..."));

    QTest::keyClick(searchPage().searchBox(), Qt::Key_Return);
    QTest::mousePress(searchPage().searchIcon(), Qt::LeftButton);
    // A row in the list, so the load more click is stopped only by the busy request, not by the
    // empty-list check.
    results().Append({{.title = QStringLiteral("旧的")}});
    QTest::mouseClick(searchPage().loadMoreButton(), Qt::LeftButton);
    EXPECT_EQ(searchPage().loadMoreButton()->text(), QStringLiteral("加载更多"));
    // Neither the second search nor the load more changed the page or the button, so both were
    // dropped while busy.
    EXPECT_EQ(client().search().state().page(), 1);
    release = true;
    ASSERT_TRUE(answered.wait(testing::kDeadlineMs));
    // Twenty rows: the answer to the first search replaced the list, including the appended old
    // row.
    EXPECT_EQ(results().RowCount(), 20);

    // A load more now goes out; had the ignored ones gone out, their answers
    // would have come first and the server would have seen them.
    QTest::mouseClick(searchPage().loadMoreButton(), Qt::LeftButton);
    // While a load more is under way, the button shows the wait text and the status shows loading.
    EXPECT_EQ(searchPage().loadMoreButton()->text(), QStringLiteral("请稍等..."));
    EXPECT_EQ(status(), QStringLiteral("加载中..."));
    ASSERT_TRUE(answered.wait(testing::kDeadlineMs));
    ASSERT_EQ(answered.count(), 2);
    EXPECT_EQ(searchPage().loadMoreButton()->text(), QStringLiteral("加载更多"));
    // Two requests in all: the search and the final load more.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(results().RowCount(), 40);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SongSearchTest, ThePickerTogglesWithItsHintAndTheChosenSourceIsSent) {
    LoopbackHttpServer server([](const HttpRequest&) { return JsonAnswer(Songs(1, 1)); });
    UseEndpoint(server);
    QComboBox* picker = searchPage().sourcePicker();
    QLabel* hint = searchPage().sourceHint();
    // The picker has five sources, with the first selected. Its fixed height is 32 and its list
    // rows are 26.
    ASSERT_EQ(picker->count(), 5);
    const char* const labels[] = {"QQ音乐", "酷狗音乐", "酷我音乐", "百度音乐", "网易云音乐"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(picker->itemText(i), QString::fromUtf8(labels[i]));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(picker->height(), 32);
    EXPECT_EQ(picker->view()->sizeHintForRow(0), 26);
    // The picker starts hidden behind the hint, and the toggle swaps which of the two is shown.
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("《点击这里切换音乐源"));

    QTest::mouseClick(searchPage().sourceToggle(), Qt::LeftButton);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(hint->isVisible());

    // Choosing sends nothing; the next request carries the type value.
    const char* const types[] = {"qq", "kugou", "kuwo", "baidu", "netease"};
    // The walk goes down from 4, so each setCurrentIndex is a real change; QComboBox emits no
    // change for the current index, which means starting at 0 would test nothing.
    for (int i = 4; i >= 0; --i) {
        picker->setCurrentIndex(i);
        EXPECT_EQ(client().search().state().source(), QString::fromLatin1(types[i]));
    }
    picker->setCurrentIndex(4);
    // Choosing a source sent nothing; only the next search carries it.
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(picker->isVisible());
    ASSERT_TRUE(Search(QStringLiteral("晴天")));
    // The source appears as the type value between the form's & separators.
    EXPECT_THAT(server.Requests().back().body, ::testing::HasSubstr("&type=netease&"));

    QTest::mouseClick(searchPage().sourceToggle(), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(SongSearchTest, TheSearchBoxEmptiesOnEveryFocusAndGreysWhenLeft) {
    QLineEdit* box = searchPage().searchBox();
    // Away from focus the text is silver; with focus it is black.
    const QColor silver(192, 192, 192);
    EXPECT_EQ(box->text(), QStringLiteral("搜索"));
    EXPECT_EQ(box->palette().color(QPalette::Text), silver);

    // A mouse focus counts as the user going to the box, so it is emptied.
    box->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::black));
    QTest::keyClicks(box, QStringLiteral("qingtian"));

    // Leaving by Tab keeps the typed words but greys them.
    searchPage().loadMoreButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->text(), QStringLiteral("qingtian")) << "leaving keeps the words";
    EXPECT_EQ(box->palette().color(QPalette::Text), silver);

    // Every user focus empties the box, even when it holds the user's own words.
    box->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(box->text(), QString()) << "and the next visit starts empty";
}

// Qt also gives the box the focus when its page comes back, when the window
// is activated again and when a pop-up (the box's own context menu) closes:
// none of them is the user going to the box, so the words stay for 加载更多.
TEST_F(SongSearchTest, TheWordsStayWhenThePageComesBackOrAPopUpCloses) {
    LoopbackHttpServer server([](const HttpRequest&) { return JsonAnswer(Songs(1, 20)); });
    UseEndpoint(server);
    ClientWindow& window = client().window();
    QLineEdit* box = searchPage().searchBox();
    QTest::mouseClick(window.searchTabButton(), Qt::LeftButton);
    ASSERT_TRUE(Search(QStringLiteral("abc")));

    // Going to the chat tab and back brings the page back, which gives the box the focus without
    // the user.
    QTest::mouseClick(window.chatTabButton(), Qt::LeftButton);
    QTest::mouseClick(window.searchTabButton(), Qt::LeftButton);
    for (const Qt::FocusReason reason :
         {Qt::OtherFocusReason, Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        // The focus is moved away first, so each setFocus really gives the box focus with the
        // reason being tried.
        searchPage().loadMoreButton()->setFocus(Qt::OtherFocusReason);
        box->setFocus(reason);
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(box->text(), QStringLiteral("abc")) << "focus reason " << reason;
    }
    ASSERT_TRUE(LoadMore());
    ASSERT_EQ(server.RequestCount(), 2u);
    // Load more reuses the kept words, so page 2 goes out with "abc".
    EXPECT_EQ(server.Requests()[1].body, "input=abc&filter=name&type=qq&page=2");

    // The keyboard is the user going there.
    searchPage().loadMoreButton()->setFocus(Qt::OtherFocusReason);
    box->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->text(), QString());
}

TEST_F(SongSearchTest, EmptyWordsOrAnEmptyListAskForASongNameAndSendNothing) {
    LoopbackHttpServer server([](const HttpRequest&) { return JsonAnswer(Songs(1, 3)); });
    UseEndpoint(server);
    QLineEdit* box = searchPage().searchBox();
    Type(QString());
    searchPage().loadMoreButton()->setFocus();
    // Return with empty words raises the box, and the box ends up holding the focus again.
    QTest::keyClick(box, Qt::Key_Return);
    ExpectOneBox(u"歌曲名称不能为空！");
    EXPECT_TRUE(box->hasFocus());
    EXPECT_FALSE(client().search().busy());

    // Load more with nothing listed, or a first row without a title; the
    // page is raised all the same.
    box->setText(QStringLiteral("晴天"));
    QTest::mouseClick(searchPage().loadMoreButton(), Qt::LeftButton);
    ExpectOneBox(u"歌曲名称不能为空！");
    results().Append({{.singer = QStringLiteral("歌手")}});
    QTest::mouseClick(searchPage().loadMoreButton(), Qt::LeftButton);
    ExpectOneBox(u"歌曲名称不能为空！");
    // Page 3: the counter started at 1, and each of the two refused load-mores still raised it by
    // one.
    EXPECT_EQ(client().search().state().page(), 3);
    EXPECT_EQ(results().RowCount(), 1) << "the list keeps its rows";
    EXPECT_EQ(searchPage().loadMoreButton()->text(), QStringLiteral("加载更多"));

    // The magnifier searches like Enter, from page 1; the first request the
    // server sees is this one.
    box->setText(QStringLiteral("晴天"));
    ASSERT_TRUE(Answered([&] { QTest::mousePress(searchPage().searchIcon(), Qt::LeftButton); }));
    // One request in all, asking for page 1: none of the refused attempts reached the server.
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(PageOf(server.Requests()[0]), 1);
    EXPECT_EQ(results().RowCount(), 3);
}

TEST_F(SongSearchTest, ChineseTitlesReadFromGzipUtf8AndFromGbkAnswers) {
    const std::string json =
        R"({"data":[{"title":"晴天","author":"周杰伦","url":"http://127.0.0.1:9/晴天.mp3",)"
        R"("pic":"http://127.0.0.1:9/c.jpg"},{"title":"七里香","author":"周杰伦"}]})";
    // The same JSON sent in three ways: gzip with the default JsonAnswer content type, gzip with
    // application/json and no charset, and plain GBK bytes named as gbk.
    HttpResponse gzipUtf8 = JsonAnswer(Gzip(json));
    gzipUtf8.headers.emplace_back("Content-Encoding", "gzip");
    HttpResponse gzipUnnamed = JsonAnswer(Gzip(json), "application/json");
    gzipUnnamed.headers.emplace_back("Content-Encoding", "gzip");
    const struct {
        const char* name;
        HttpResponse answer;
    } cases[] = {
        {"gzip, UTF-8 named", gzipUtf8},
        {"gzip, no charset named", gzipUnnamed},
        {"GBK named", JsonAnswer(protocol::Utf8ToGbk(json), "text/html; charset=gbk")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const HttpRequest&) { return c.answer; });
        UseEndpoint(server);
        ASSERT_TRUE(Search(QStringLiteral("周杰伦")));
        ASSERT_EQ(results().RowCount(), 2);
        EXPECT_EQ(Row(0), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("晴天"),
                                                QStringLiteral("周杰伦"),
                                                QStringLiteral("http://127.0.0.1:9/晴天.mp3"),
                                                QStringLiteral("http://127.0.0.1:9/c.jpg")}));
        // The second song has no url or pic, and its missing fields show as empty cells.
        EXPECT_EQ(Row(1), (std::vector<QString>{QStringLiteral("2"), QStringLiteral("七里香"),
                                                QStringLiteral("周杰伦"), QString(), QString()}));
        EXPECT_EQ(status(), QStringLiteral("查询成功2条数据"));
    }
}

TEST_F(SongSearchTest, TheEndpointFollowsTheServerAddressUntilItIsSet) {
    ClientSettings& settings = client().settings();
    QLineEdit* edit = client().window().endpointEdit();
    // Until it is set, the endpoint is built from the server IP, port 8080 and /music/so/, and the
    // edit shows it.
    EXPECT_EQ(settings.searchEndpoint(), QStringLiteral("http://192.168.9.25:8080/music/so/"));
    EXPECT_EQ(edit->text(), settings.searchEndpoint());
    EXPECT_FALSE(settings.searchEndpointExplicit());

    settings.SetServerIp(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(settings.searchEndpoint(), QStringLiteral("http://10.1.2.3:8080/music/so/"));
    EXPECT_EQ(edit->text(), settings.searchEndpoint());
    // Writing the derived value into the edit does not mark it as set.
    EXPECT_FALSE(settings.searchEndpointExplicit()) << "showing it does not pin it";

    // An edit by the user pins it.
    edit->setFocus();
    edit->selectAll();
    // Typing into the edit pins the endpoint, so a later IP change leaves it alone.
    QTest::keyClicks(edit, QStringLiteral("http://127.0.0.1:1/so/"));
    EXPECT_EQ(settings.searchEndpoint(), QStringLiteral("http://127.0.0.1:1/so/"));
    EXPECT_TRUE(settings.searchEndpointExplicit());
    settings.SetServerIp(QStringLiteral("10.9.9.9"));
    EXPECT_EQ(edit->text(), QStringLiteral("http://127.0.0.1:1/so/"));

    // FollowServerForSearch drops the pin and rebuilds from the current IP, 10.9.9.9.
    settings.FollowServerForSearch();
    EXPECT_EQ(edit->text(), QStringLiteral("http://10.9.9.9:8080/music/so/"));
}

TEST_F(SongSearchTest, SideBarButtonsSwitchPagesAndMoveTheMarker) {
    ClientWindow& window = client().window();
    // The marker's top follows the button, not the page index: the requested page is index 1 at
    // 259, while the search page is index 2 at 209.
    const struct {
        QAbstractButton* button;
        int page;
        int markerTop;
    } cases[] = {
        {window.requestedTabButton(), 1, 259},
        {window.chatTabButton(), 0, 159},
        {window.searchTabButton(), 2, 209},
    };
    for (const auto& c : cases) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(window.pages()->currentIndex(), c.page);
        EXPECT_EQ(window.marker()->y(), c.markerTop);
    }
}

}  // namespace
}  // namespace vinylo::client
