// The whole jukebox: the real vinylo_catalog and vinylo_server programs as
// processes on free ports (the server playing through libmpv, silently), and
// two client windows in this process driven through their controls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>

#include "client/chat_page.h"
#include "client/chatview/chat_list.h"
#include "client/client_instance.h"
#include "client/client_settings.h"
#include "client/client_window.h"
#include "client/search/search_page.h"
#include "client/search/song_list_model.h"
#include "client/search/song_search.h"
#include "client/settings_panel.h"
#include "platform/fake_tray_icon.h"
#include "platform/fetch_url.h"
#include "platform/image_from_bytes.h"
#include "tools/jukebox/chat_transcript.h"
#include "tools/jukebox/child_program.h"
#include "tools/jukebox/sample_library.h"
#include "ui/image_button.h"
#include "ui/report_view.h"

namespace vinylo::jukebox {
namespace {

using ::testing::StartsWith;
// Generous: the machine may be busy with other builds and tests.
constexpr int kDeadlineMs = 30000;
const QString kCoverSender = QStringLiteral("系统机器人");

// Waits until `done` holds, at most `ms`, with the event loop waiting in the
// system's poll: the clients read each message the moment it arrives. (The
// protocol has no framing, so two messages read late together are one; a
// wait that sleeps between checks, as qWaitFor does, reads late on a loaded
// machine.)
template <typename Done>
bool Eventually(Done done, int ms = kDeadlineMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

QString NowPlaying(const QString& requester, const QString& title) {
    return QStringLiteral("当前歌曲来自 %1 点播的《%2》").arg(requester, title);
}

// The mean colour of a picture, to tell one cover from another whatever
// size each was decoded at.
QColor MeanColour(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    }
    const qint64 n = qMax<qint64>(1, qint64{rgb.width()} * rgb.height());
    return QColor(static_cast<int>(red / n), static_cast<int>(green / n),
                  static_cast<int>(blue / n));
}

bool Near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 &&
           qAbs(a.blue() - b.blue()) <= 12;
}

// One listener: the whole client with its window, a recording tray, the
// catalogue at the test's port.
class Listener {
public:
    // With `configDir` the settings files are read there at start (they
    // replace what is set here) and written at the exit.
    Listener(const QString& nickname, const QString& catalogBase, quint16 serverPort,
             std::optional<QString> configDir = std::nullopt) {
        client::ClientInstance::Options options;
        options.makeTray = [] { return std::make_unique<platform::FakeTrayIcon>(); };
        options.trayAvailable = false;
        options.catalogBase = catalogBase;
        options.configDir = std::move(configDir);
        client_ = std::make_unique<client::ClientInstance>(options);
        QObject::connect(client_.get(), &client::ClientInstance::finished,
                         [this](int code) { exitCode_ = code; });
        QObject::connect(&client_->search(), &client::SongSearch::answered, [this] { ++answers_; });
        client::ClientSettings& settings = client_->settings();
        settings.SetNickname(nickname);
        settings.SetServerIp(QStringLiteral("127.0.0.1"));
        settings.SetServerPort(QString::number(serverPort));
        // The addresses as a user types them (编辑框2, the avatar's): the
        // catalogue is not at its usual port here.
        settings.SetSearchEndpoint(catalogBase + QStringLiteral("/music/so/"));
        settings.SetAvatarUrl(catalogBase + QStringLiteral("/avatars/default.png"));
        client_->Start();
    }

    bool WaitStarted() const {
        return Eventually([&] { return client_->isStarted(); }, kDeadlineMs);
    }
    // Closes the window with the requested-songs page's close button; the
    // exit code once the client has ended.
    std::optional<int> CloseFromTheRequestedSongs() {
        window().ShowPage(client::ClientWindow::kRequestedPage);
        auto* close = window().findChild<QAbstractButton*>(QStringLiteral("关闭按钮2"));
        if (close == nullptr)
            return std::nullopt;
        QTest::mouseClick(close, Qt::LeftButton);
        if (!Eventually([&] { return exitCode_.has_value(); }, kDeadlineMs))
            return std::nullopt;
        return exitCode_;
    }

    client::ClientInstance& client() const { return *client_; }
    client::ClientWindow& window() const { return client_->window(); }
    const client::ChatHistory& view() const { return client_->models().chat; }
    const client::SongListModel& results() const { return client_->models().searchResults; }
    const client::SongListModel& requested() const { return client_->models().requestedSongs; }
    QString status() const { return window().searchPage()->statusLine()->text(); }
    size_t users() const { return client_->room().onlineUsers().entries().size(); }

    void ClickConnect() const {
        QTest::mouseClick(window().chatPage()->settingsPanel()->connectButton(), Qt::LeftButton);
    }

    // Types the words into the search box and presses Enter; true once the
    // answer has been read.
    bool Search(const QString& words) {
        window().ShowPage(client::ClientWindow::kSearchPage);
        QLineEdit* box = window().searchPage()->searchBox();
        box->setFocus(Qt::MouseFocusReason);
        box->setText(words);
        const int before = answers_;
        QTest::keyClick(box, Qt::Key_Return);
        return Eventually([&] { return answers_ > before && !client_->search().busy(); },
                          kDeadlineMs);
    }

    int ResultRow(const QString& title) const {
        for (int row = 0; row < results().SongCount(); ++row) {
            if (results().SongAt(row).title == title)
                return row;
        }
        return -1;
    }

    // As the window system delivers a double-click: a click, then the
    // double-click, on the row.
    void DoubleClickResult(const QString& title) const {
        ui::ReportView* view = window().searchPage()->results();
        const int row = ResultRow(title);
        ASSERT_GE(row, 0) << title.toStdString() << " is not among the results";
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    void Say(const QString& text) const {
        window().ShowPage(client::ClientWindow::kChatPage);
        QTextEdit* input = window().chatPage()->input();
        input->setFocus(Qt::OtherFocusReason);
        input->setPlainText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    void ClickCut() const {
        QTest::mouseClick(window().chatPage()->cutSongButton(), Qt::LeftButton);
    }

    const client::ChatEntry* Find(const std::function<bool(const client::ChatEntry&)>& test) const {
        for (int i = 0; i < view().count(); ++i) {
            if (test(view().at(i)))
                return &view().at(i);
        }
        return nullptr;
    }
    bool ShowsNotice(const QString& text) const {
        return Find([&](const client::ChatEntry& item) {
                   return item.kind == client::ChatItemKind::Notice && item.content == text;
               }) != nullptr;
    }
    // The picture of the last item from `nickname`, once it has arrived.
    QImage LastPictureFrom(const QString& nickname) const {
        for (int i = view().count() - 1; i >= 0; --i) {
            const client::ChatEntry& item = view().at(i);
            if (item.kind == client::ChatItemKind::Picture && item.nickname == nickname)
                return item.pictureLoading ? QImage() : item.picture.image();
        }
        return {};
    }
    std::string Transcript() const {
        return ChatTranscript::Lines(view()).join(QLatin1Char('\n')).toStdString();
    }

private:
    std::unique_ptr<client::ClientInstance> client_;
    int answers_ = 0;
    std::optional<int> exitCode_;
};

class JukeboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = new QTemporaryDir;
        made_ = SampleLibrary::Make(library_->path());
    }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(made_.outcome, SampleLibrary::Outcome::Made) << made_.error.toStdString();
        catalog_.Start(QStringLiteral(VINYLO_CATALOG_BINARY),
                       {QStringLiteral("--library"), library_->path(), QStringLiteral("--port"),
                        QStringLiteral("0"), QStringLiteral("--address"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("--data-dir"), data_.path()});
        const auto serving = WaitForLine(
            catalog_, QStringLiteral("serving (http://127\\.0\\.0\\.1:\\d+), library .*, 7 songs"));
        ASSERT_TRUE(serving) << catalog_.lines().join(QLatin1Char('\n')).toStdString();
        catalogBase_ = serving->captured(1);

        server_.Start(
            QStringLiteral(VINYLO_SERVER_BINARY),
            {QStringLiteral("--headless"), QStringLiteral("--port"), QStringLiteral("0"),
             QStringLiteral("--web-port"), QStringLiteral("0"), QStringLiteral("--audio-output"),
             QStringLiteral("null"), QStringLiteral("--catalog-url"), catalogBase_});
        const auto listening = WaitForLine(server_, QStringLiteral("listening on port (\\d+)"));
        ASSERT_TRUE(listening) << server_.lines().join(QLatin1Char('\n')).toStdString();
        serverPort_ = static_cast<quint16>(listening->captured(1).toUInt());
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "== server\n"
                      << server_.lines().join(QLatin1Char('\n')).toStdString() << "\n";
            for (const auto& listener : listeners_)
                std::cerr << "== a client's chat view\n" << listener->Transcript() << "\n";
        }
        listeners_.clear();
    }

    static std::optional<QRegularExpressionMatch> WaitForLine(const ChildProgram& program,
                                                              const QString& pattern) {
        const QRegularExpression expression(pattern);
        std::optional<QRegularExpressionMatch> match;
        if (!Eventually([&] { return (match = program.FindLine(expression)).has_value(); },
                        kDeadlineMs))
            return std::nullopt;
        return match;
    }
    bool ServerSays(const QString& line) const {
        return Eventually([&] { return server_.lines().contains(line); }, kDeadlineMs);
    }
    qsizetype ServerLinesStartingWith(const QString& prefix) const {
        qsizetype count = 0;
        for (const QString& line : server_.lines())
            count += line.startsWith(prefix) ? 1 : 0;
        return count;
    }

    // A listener connected with its button, seen by everyone already in the
    // room. (Its own list of users is not waited for: the server greets with
    // several messages at once, and the protocol has no framing to keep them
    // apart when a loaded machine reads them late.)
    Listener& Join(const QString& nickname, std::optional<QString> configDir = std::nullopt) {
        std::vector<size_t> before;
        for (const auto& each : listeners_)
            before.push_back(each->users());
        listeners_.push_back(
            std::make_unique<Listener>(nickname, catalogBase_, serverPort_, std::move(configDir)));
        Listener& listener = *listeners_.back();
        EXPECT_TRUE(listener.WaitStarted());
        listener.ClickConnect();
        // Greeted: at least one entry of the list has come.
        EXPECT_TRUE(Eventually([&] { return listener.users() >= 1; }, kDeadlineMs));
        for (size_t i = 0; i < before.size(); ++i) {
            Listener& each = *listeners_[i];
            EXPECT_TRUE(Eventually([&] { return each.users() == before[i] + 1; }, kDeadlineMs))
                << each.users() << " users; " << each.Transcript();
        }
        return listener;
    }

    static inline QTemporaryDir* library_ = nullptr;
    static inline SampleLibrary::Result made_;
    QTemporaryDir data_;
    ChildProgram catalog_{QStringLiteral("catalogue")};
    ChildProgram server_{QStringLiteral("server")};
    QString catalogBase_;
    quint16 serverPort_ = 0;
    // Before the programs: the clients leave first.
    std::vector<std::unique_ptr<Listener>> listeners_;
};

TEST_F(JukeboxTest, FoundRequestedPlayedShownWithItsCoverAndCut) {
    Listener& ming = Join(QStringLiteral("小明"));
    Listener& alice = Join(QStringLiteral("Alice"));

    // The search by pinyin initials reaches the catalogue.
    ASSERT_TRUE(ming.Search(QStringLiteral("qt")));
    ASSERT_EQ(ming.results().SongCount(), 1);
    const client::SongRecord found = ming.results().SongAt(0);
    EXPECT_EQ(found.title.toStdString(), "晴天");
    EXPECT_EQ(found.singer.toStdString(), "林小雨");
    const QString url = found.playUrl;
    const QString cover = found.coverUrl;
    EXPECT_THAT(url.toStdString(),
                StartsWith((catalogBase_ + QStringLiteral("/songs/")).toStdString()));
    EXPECT_THAT(cover.toStdString(),
                StartsWith((catalogBase_ + QStringLiteral("/covers/")).toStdString()));

    // A double-click requests it, and the server's player plays it.
    ming.DoubleClickResult(QStringLiteral("晴天"));
    EXPECT_EQ(ming.status().toStdString(), "点播歌曲《晴天》成功！");
    EXPECT_EQ(ming.requested().SongAt(0).title.toStdString(), "晴天");
    ASSERT_TRUE(ServerSays(QStringLiteral("player: playing ") + url));

    // Both clients are told, and show the cover the catalogue serves.
    const QString playing = NowPlaying(QStringLiteral("小明"), QStringLiteral("晴天"));
    const QColor served =
        MeanColour(platform::ImageFromBytes(platform::FetchUrl(cover.toStdString())).image());
    for (Listener* listener : {&ming, &alice}) {
        ASSERT_TRUE(Eventually(
            [&] {
                return listener->ShowsNotice(playing) &&
                       !listener->LastPictureFrom(kCoverSender).isNull();
            },
            kDeadlineMs));
        const QImage shown = listener->LastPictureFrom(kCoverSender);
        EXPECT_EQ(shown.width(), shown.height()) << "the square cover, not a placeholder";
        EXPECT_TRUE(Near(MeanColour(shown), served)) << listener->Transcript();
    }

    // Two more wait in the queue; Alice cuts the one that plays.
    ASSERT_TRUE(ming.Search(QStringLiteral("lxy")));
    ming.DoubleClickResult(QStringLiteral("七里香"));
    ASSERT_TRUE(ming.Search(QStringLiteral("cqsl")));
    ming.DoubleClickResult(QStringLiteral("重庆森林"));
    ASSERT_TRUE(Eventually(
        [&] {
            return server_.FindLine(QRegularExpression(QStringLiteral("^queue: .*《重庆森林》")))
                .has_value();
        },
        kDeadlineMs));
    const qsizetype startsBefore = ServerLinesStartingWith(QStringLiteral("now playing:"));
    alice.ClickCut();
    const QString cut = QStringLiteral("当前歌曲已被 Alice 切掉");
    for (Listener* listener : {&ming, &alice})
        ASSERT_TRUE(Eventually([&] { return listener->ShowsNotice(cut); }, kDeadlineMs));
    // The cut started the next song.
    EXPECT_TRUE(Eventually(
        [&] { return ServerLinesStartingWith(QStringLiteral("now playing:")) > startsBefore; },
        kDeadlineMs));
    EXPECT_EQ(ming.requested().SongCount(), 3);
}

TEST_F(JukeboxTest, TwoClientsChatThroughTheServer) {
    Listener& ming = Join(QStringLiteral("小明"));
    Listener& alice = Join(QStringLiteral("Alice"));
    const auto line = [](const QString& nickname, const QString& text) {
        return [nickname, text](const client::ChatEntry& item) {
            return item.kind == client::ChatItemKind::Text && item.nickname == nickname &&
                   item.content == text;
        };
    };

    // A conversation: each line is answered once it has been read.
    const auto bothShow = [&](const QString& nickname, const QString& text) {
        for (Listener* listener : {&ming, &alice}) {
            EXPECT_TRUE(
                Eventually([&] { return listener->Find(line(nickname, text)); }, kDeadlineMs))
                << listener->Transcript();
        }
    };
    ming.Say(QStringLiteral("今晚听晴天吧"));
    bothShow(QStringLiteral("小明"), QStringLiteral("今晚听晴天吧"));
    alice.Say(QStringLiteral("好呀！Sounds good"));
    bothShow(QStringLiteral("Alice"), QStringLiteral("好呀！Sounds good"));
    ASSERT_FALSE(HasFailure());
    // Each sees its own line on its own side.
    EXPECT_TRUE(ming.Find(line(QStringLiteral("小明"), QStringLiteral("今晚听晴天吧")))->own);
    EXPECT_FALSE(alice.Find(line(QStringLiteral("小明"), QStringLiteral("今晚听晴天吧")))->own);
    EXPECT_TRUE(
        alice.Find(line(QStringLiteral("Alice"), QStringLiteral("好呀！Sounds good")))->own);
}

TEST_F(JukeboxTest, TheRequestedSongsSurviveARestart) {
    QTemporaryDir config;
    Listener& ming = Join(QStringLiteral("小明"), config.path());
    ASSERT_TRUE(ming.Search(QStringLiteral("lxy")));
    ming.DoubleClickResult(QStringLiteral("晴天"));
    ming.DoubleClickResult(QStringLiteral("七里香"));
    const auto rows = [](const ui::ReportModel& list) {
        QStringList lines;
        for (int row = 0; row < list.RowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list.ColumnCount(); ++column)
                cells << list.CellText(row, column);
            lines << cells.join(QLatin1Char('|'));
        }
        return lines;
    };
    const QStringList requested = rows(ming.requested());
    ASSERT_EQ(requested.size(), 2);
    EXPECT_THAT(requested[0].toStdString(), StartsWith("七里香|林小雨|http://"));

    ASSERT_EQ(ming.CloseFromTheRequestedSongs(), 0);
    listeners_.clear();
    Listener again(QStringLiteral("someone"), catalogBase_, serverPort_, config.path());
    ASSERT_TRUE(again.WaitStarted());
    EXPECT_EQ(rows(again.requested()).join(QLatin1Char('\n')).toStdString(),
              requested.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(again.client().settings().nickname().toStdString(), "小明");
}

}  // namespace
}  // namespace vinylo::jukebox
