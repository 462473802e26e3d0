/*
 * Runs a whole jukebox session as one DemoScript: it starts the catalogue and reads its URL from
 * its output, starts the server pointed at that URL and reads its port, then connects two clients
 * that chat, search, request songs and cut one. Each check reads either the clients' chat and song
 * models or the lines the server printed. Both child programs echo their lines through the script,
 * and an exit of either fails it. An optional screenshot and a final report come last. When the
 * script finishes, the clients are destroyed before the programs are stopped, and finished carries
 * 0 for success or 1 for failure.
 */
#include "tools/jukebox/jukebox_demo.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include "client/catalog_address.h"
#include "client/chat_page.h"
#include "client/chatview/chat_list.h"
#include "client/chatview/emoticon_picker.h"
#include "client/client_instance.h"
#include "client/client_window.h"
#include "client/search/requested_songs_page.h"
#include "client/search/search_page.h"
#include "client/search/song_list_model.h"
#include "client/search/song_search.h"
#include "client/settings_panel.h"
#include "platform/client_socket.h"
#include "platform/fake_tray_icon.h"
#include "protocol/catalog_api.h"
#include "tools/jukebox/chat_transcript.h"
#include "tools/jukebox/sample_library.h"
#include "ui/image_button.h"
#include "ui/report_view.h"

namespace vinylo::jukebox {
namespace {

// Nicknames and message texts here are compared exactly with what the chat views hold.
const QString kMing = QStringLiteral("小明");
const QString kAlice = QStringLiteral("Alice");
const QString kGreeting = QStringLiteral("大家好！今晚想听什么歌？");
const QString kCoverSender = QStringLiteral("系统机器人");
// The emoticon Alice picks (喵喵, the cat).
constexpr int kEmoticon = 1;

// The notice both clients show for the current song; the server prints the same text after "now
// playing: ", so both checks depend on this format matching the server's.
QString NowPlaying(const QString& requester, const QString& title) {
    return QStringLiteral("当前歌曲来自 %1 点播的《%2》").arg(requester, title);
}

// The notice both clients show when someone cuts the current song.
QString SongCut(const QString& nickname) {
    return QStringLiteral("当前歌曲已被 %1 切掉").arg(nickname);
}

// Stops at the first item that passes; an empty view gives false.
bool Shows(const client::ChatHistory& view,
           const std::function<bool(const client::ChatEntry&)>& test) {
    for (int i = 0; i < view.count(); ++i) {
        if (test(view.at(i)))
            return true;
    }
    return false;
}

bool IsNotice(const client::ChatEntry& item, const QString& text) {
    return item.kind == client::ChatItemKind::Notice && item.content == text;
}

// A picture counts only once it has finished loading and holds an image; one still on its way does
// not.
bool IsShownPicture(const client::ChatEntry& item, const QString& nickname) {
    return item.kind == client::ChatItemKind::Picture && item.nickname == nickname &&
           !item.pictureLoading && !item.picture.isEmpty();
}

int CountOf(const client::ChatHistory& view,
            const std::function<bool(const client::ChatEntry&)>& test) {
    int count = 0;
    for (int i = 0; i < view.count(); ++i)
        count += test(view.at(i)) ? 1 : 0;
    return count;
}

// QTest clicks at the centre of the widget when no position is given.
void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

}  // namespace

JukeboxDemo::JukeboxDemo(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      script_(options_.deadline),
      catalog_(QStringLiteral("catalogue")),
      server_(QStringLiteral("server")) {
    // Both programs are wired the same way: each output line is printed with the program's name in
    // front, and an exit fails the script with the program's exit report.
    for (ChildProgram* program : {&catalog_, &server_}) {
        connect(program, &ChildProgram::lineRead, this, [this, program](const QString& line) {
            script_.Say(program->name() + QStringLiteral(" | ") + line);
        });
        // Every step needs both programs.
        connect(program, &ChildProgram::exited, this,
                [this, program] { script_.Fail(program->exitReport()); });
    }
    // Runs once, whether the script ended in success or failure.
    connect(&script_, &DemoScript::finished, this, [this](bool ok) {
        if (ok) {
            script_.Say(QStringLiteral("demo complete: everything arrived in %1 s")
                            .arg(script_.elapsedSeconds(), 0, 'f', 1));
        }
        // The clients leave before the programs they talk to stop.
        ming_.reset();
        alice_.reset();
        for (ChildProgram* program : {&server_, &catalog_}) {
            // Disconnecting first means the stopped programs' last lines and their exited signals
            // are no longer turned into output or failures.
            program->disconnect(this);
            program->Stop();
        }
        // 0 when every step was done, 1 otherwise.
        emit finished(ok ? 0 : 1);
    });
}

JukeboxDemo::~JukeboxDemo() = default;

void JukeboxDemo::Run() {
    // Without --library, a sample library is made in the work folder and served instead.
    if (options_.library.isEmpty()) {
        options_.library = work_.filePath(QStringLiteral("library"));
        const SampleLibrary::Result made = SampleLibrary::Make(options_.library);
        if (made.outcome == SampleLibrary::Outcome::Failed) {
            // From the event loop, as every end of the script.
            QTimer::singleShot(0, this, [this, error = made.error] { script_.Fail(error); });
            return;
        }
    }
    // Steps run in the order they are added, so the program steps, which set catalogBase_ and
    // serverPort_, must come before the client steps that use them.
    AddProgramSteps();
    AddChatSteps();
    AddSongSteps();
    if (!options_.screenshot.isEmpty())
        AddScreenshotStep();
    AddFinalReport();
    script_.Run();
}

void JukeboxDemo::AddProgramSteps() {
    script_.Add({
        .awaited = QStringLiteral("the catalogue to serve the library"),
        .start =
            [this] {
                // With port 0 the catalogue picks a free port, which is known only from the line
                // it prints.
                catalog_.Start(
                    options_.catalogProgram,
                    {QStringLiteral("--library"), options_.library, QStringLiteral("--port"),
                     QStringLiteral("0"), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--data-dir"), work_.filePath(QStringLiteral("data"))});
            },
        .done =
            [this] {
                static const QRegularExpression serving(QStringLiteral(
                    "serving (http://127\\.0\\.0\\.1:\\d+), library .*, [1-9]\\d* songs"));
                const auto match = catalog_.FindLine(serving);
                if (match)
                    catalogBase_ = match->captured(1);
                return match.has_value();
            },
    });
    script_.Add({
        .awaited = QStringLiteral("the server to listen"),
        .start =
            [this] {
                // catalogBase_ is already set here, because this start runs only after the
                // previous step's done has found the catalogue's line.
                server_.Start(
                    options_.serverProgram,
                    {QStringLiteral("--headless"), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--web-port"), QStringLiteral("0"),
                     QStringLiteral("--audio-output"), QStringLiteral("null"),
                     QStringLiteral("--catalog-url"), catalogBase_});
            },
        .done =
            [this] {
                // For example, "listening on port 5050" sets serverPort_ to 5050.
                static const QRegularExpression listening(
                    QStringLiteral("listening on port (\\d+)"));
                const auto match = server_.FindLine(listening);
                if (match)
                    serverPort_ = static_cast<quint16>(match->captured(1).toUInt());
                return match.has_value();
            },
    });
}

// Builds a client that looks like a user's after filling in the settings panel: a fake tray, the
// server's address and port, and the catalogue's search and avatar addresses. It needs
// catalogBase_ and serverPort_ from the program steps.
std::unique_ptr<client::ClientInstance> JukeboxDemo::MakeClient(const QString& nickname) const {
    client::ClientInstance::Options options;
    options.makeTray = [] { return std::make_unique<platform::FakeTrayIcon>(); };
    options.trayAvailable = false;
    options.catalogBase = catalogBase_;
    auto client = std::make_unique<client::ClientInstance>(options);
    client->settings().SetNickname(nickname);
    client->settings().SetServerIp(QStringLiteral("127.0.0.1"));
    // The port is stored as the text a user would type in.
    client->settings().SetServerPort(QString::number(serverPort_));
    // The addresses as a user types them (编辑框2, the avatar's): the
    // catalogue is not at its usual port here.
    client->settings().SetSearchEndpoint(
        client::CatalogUrl(catalogBase_, protocol::catalog_api::kSearchPath));
    client->settings().SetAvatarUrl(
        client::CatalogUrl(catalogBase_, protocol::catalog_api::kDefaultAvatarPath));
    client->Start();
    return client;
}

void JukeboxDemo::AddChatSteps() {
    script_.Add({
        .awaited = QStringLiteral("小明 to connect and be greeted"),
        .start =
            [this] {
                ming_ = MakeClient(kMing);
                // Every answer to one of his searches is counted; the search steps compare this
                // count with the value saved just before they press Return.
                connect(&ming_->search(), &client::SongSearch::answered, this,
                        [this] { ++answers_; });
                // Connecting goes through the settings panel's button, as a user would.
                Click(ming_->window().chatPage()->settingsPanel()->connectButton());
            },
        // Greeted: at least his own entry has come.
        .done = [this] { return !ming_->room().onlineUsers().entries().empty(); },
    });
    // 小明 sees one more user when the server has taken Alice in. (What a
    // newcomer hears first is several messages at once; the protocol has no
    // framing to keep them apart when a loaded machine reads them late, so
    // her own count is not taken as exact.)
    script_.Add({
        .awaited = QStringLiteral("Alice to connect and 小明 to see her come in"),
        .start =
            [this] {
                // Taken before Alice exists, so the check below waits for exactly one more entry
                // in his list.
                usersBefore_ = ming_->room().onlineUsers().entries().size();
                alice_ = MakeClient(kAlice);
                Click(alice_->window().chatPage()->settingsPanel()->connectButton());
            },
        .done =
            [this] {
                // Her own list only has to be non-empty; his list must have grown by exactly one.
                return !alice_->room().onlineUsers().entries().empty() &&
                       ming_->room().onlineUsers().entries().size() == usersBefore_ + 1;
            },
        .report =
            [this] {
                script_.Say(
                    QStringLiteral("小明 and Alice are connected; 小明 sees %1 users online")
                        .arg(ming_->room().onlineUsers().entries().size()));
                SayNewItems();
            },
    });
    script_.Add({
        .awaited = QStringLiteral("Alice's greeting in both chat views"),
        .start =
            [this] {
                // The text is put into Alice's input box, and the Return key press sends it.
                QTextEdit* input = alice_->window().chatPage()->input();
                input->setFocus(Qt::OtherFocusReason);
                input->setPlainText(kGreeting);
                QTest::keyClick(input, Qt::Key_Return);
            },
        .done =
            [this] {
                return BothShow([](const client::ChatEntry& item) {
                    return item.kind == client::ChatItemKind::Text && item.nickname == kAlice &&
                           item.content == kGreeting;
                });
            },
        .report = [this] { SayNewItems(); },
    });
    script_.Add({
        .awaited = QStringLiteral("Alice's emoticon in both chat views"),
        .start =
            [this] {
                Click(alice_->window().chatPage()->emoticonButton());
                // The picker is looked up after the click; if none appeared, the script fails
                // instead of clicking into nothing.
                client::EmoticonPicker* picker = alice_->emoticonPicker();
                if (picker == nullptr) {
                    script_.Fail(QStringLiteral("the emoticon button opened no picker"));
                    return;
                }
                QListWidget* list = picker->list();
                // Clicks the centre of the kEmoticon row inside the list's viewport, where the
                // list takes mouse input.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(kEmoticon)).center());
            },
        .done =
            [this] {
                return BothShow(
                    [](const client::ChatEntry& item) { return IsShownPicture(item, kAlice); });
            },
        .report = [this] { SayNewItems(); },
    });
}

void JukeboxDemo::Search(client::ClientInstance& client, const QString& words) {
    // The search page is shown first so that the box receives the focus and the key press.
    client.window().ShowPage(client::ClientWindow::kSearchPage);
    QLineEdit* box = client.window().searchPage()->searchBox();
    // The box empties itself when it takes the focus; the words come after.
    box->setFocus(Qt::MouseFocusReason);
    box->setText(words);
    // Saved just before the key press, so only answers to this search satisfy Answered().
    answersBefore_ = answers_;
    QTest::keyClick(box, Qt::Key_Return);
}

// The first row whose title matches exactly, or -1 when no row matches.
int JukeboxDemo::ResultRow(const QString& title) const {
    const client::SongListModel& results = ming_->models().searchResults;
    for (int row = 0; row < results.SongCount(); ++row) {
        if (results.SongAt(row).title == title)
            return row;
    }
    return -1;
}

void JukeboxDemo::ReportSearch(const QString& words) const {
    const client::SongListModel& results = ming_->models().searchResults;
    // Prints the search words, the page's status line and the number of results, then one line per
    // result, numbered from 1.
    script_.Say(QStringLiteral("小明 searched \"%1\": %2 (%3 found)")
                    .arg(words, ming_->window().searchPage()->statusLine()->text())
                    .arg(results.SongCount()));
    for (int row = 0; row < results.SongCount(); ++row) {
        const client::SongRecord song = results.SongAt(row);
        script_.Say(QStringLiteral("    %1. %2 - %3").arg(row + 1).arg(song.title, song.singer));
    }
}

void JukeboxDemo::RequestResult(const QString& title) {
    const int row = ResultRow(title);
    ui::ReportView* view = ming_->window().searchPage()->results();
    // A row of -1 gives an invalid index and so an invalid rectangle; both cases end in the
    // failure below.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    if (row < 0 || !rect.isValid()) {
        script_.Fail(QStringLiteral("《%1》 is not on the results list").arg(title));
        return;
    }
    // As the window system delivers a double-click: a click, then the
    // double-click, on the row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    script_.Say(QStringLiteral("小明 double-clicked 《%1》: %2")
                    .arg(title, ming_->window().searchPage()->statusLine()->text()));
}

void JukeboxDemo::AddSongSteps() {
    const QString first = QStringLiteral("晴天");
    const QString second = QStringLiteral("重庆森林");
    // Makes a step that searches for `words` and waits for a fresh answer that lists `title`; the
    // lambdas keep their own copies of the strings.
    const auto searchStep = [this](const QString& words, const QString& title) {
        return DemoScript::Step{
            .awaited = QStringLiteral("《%1》 among the answers to \"%2\"").arg(title, words),
            .start = [this, words] { Search(*ming_, words); },
            .done = [this, title] { return Answered(answersBefore_) && ResultRow(title) >= 0; },
            .report = [this, words] { ReportSearch(words); },
        };
    };
    // Searches by initials, as the usage text describes; the step waits until 《晴天》 is among the
    // results.
    script_.Add(searchStep(QStringLiteral("qt"), first));
    script_.Add({
        .awaited = QStringLiteral("the server to play 《%1》").arg(first),
        .start = [this, first] { RequestResult(first); },
        .done =
            [this, first] {
                // Waits for the exact line the server prints once it has started playing the first
                // request.
                return ServerSaid(QStringLiteral("now playing: ") + NowPlaying(kMing, first));
            },
        .report = [this] { SayNewItems(); },
    });
    script_.Add(searchStep(QStringLiteral("cqsl"), second));
    script_.Add({
        .awaited = QStringLiteral("《%1》 to wait in the server's queue").arg(second),
        .start =
            [this, second] {
                // The row exists, because the previous step waited for this title among the
                // results. Its play URL is kept so that the cut step can recognise the server's
                // "player: playing" line for this song.
                secondSongUrl_ = ming_->models().searchResults.SongAt(ResultRow(second)).playUrl;
                RequestResult(second);
            },
        .done =
            [this, second] {
                // The second request has to wait, since the first song is still playing; the
                // server reports it as the single entry waiting in its queue.
                return ServerSaid(QStringLiteral("queue: 1 waiting: 《%1》 %2").arg(second, kMing));
            },
    });
    script_.Add({
        .awaited =
            QStringLiteral("Alice's cut: both clients told who cut it, 《%1》 playing").arg(second),
        .start =
            [this] {
                script_.Say(QStringLiteral("Alice clicks 切歌"));
                Click(alice_->window().chatPage()->cutSongButton());
            },
        .done =
            [this, second] {
                // All three must hold: both views show who cut the song, both show the second
                // song's now-playing notice, and the server has started that song's URL.
                return BothShow([](const client::ChatEntry& item) {
                           return IsNotice(item, SongCut(kAlice));
                       }) &&
                       BothShow([second](const client::ChatEntry& item) {
                           return IsNotice(item, NowPlaying(kMing, second));
                       }) &&
                       ServerSaid(QStringLiteral("player: playing ") + secondSongUrl_);
            },
        .report = [this] { SayNewItems(); },
    });
    // This step has no start; it waits for what the two earlier song plays sent.
    script_.Add({
        .awaited = QStringLiteral("both songs' covers in both chat views"),
        .done =
            [this] {
                const auto cover = [](const client::ChatEntry& item) {
                    return IsShownPicture(item, kCoverSender);
                };
                // The covers are counted only when no picture is still loading anywhere, and each
                // view must hold exactly 2, one per song played.
                return PicturesSettled() && CountOf(ming_->models().chat, cover) == 2 &&
                       CountOf(alice_->models().chat, cover) == 2;
            },
        .report = [this] { SayNewItems(); },
    });
    // The session ends with one more search, by initials again.
    script_.Add(searchStep(QStringLiteral("lxy"), QStringLiteral("七里香")));
}

// Adds one step per view. Each step arranges the windows, waits until the window is exposed and
// has been checked several more times, then grabs it into panels_. A final step with neither start
// nor done lays the grabs out and saves them.
void JukeboxDemo::AddScreenshotStep() {
    // Four views of the room, each as the screen shows it: 小明's search
    // results and requested songs, his chat from its start (the greeting, the
    // emoticon, the first song), and Alice's chat at its end (the cover, the
    // cut). One chat view is too short for all of it.
    const auto view = [this](QString awaited, std::function<void()> arrange,
                             QWidget* (*pick)(JukeboxDemo&)) {
        // The counter is shared, so it survives the copies std::function makes of the lambda; each
        // view has its own.
        auto checks = std::make_shared<int>(0);
        script_.Add({
            .awaited = std::move(awaited),
            .start = std::move(arrange),
            .done =
                [this, checks, pick] {
                    // ++*checks runs only while the window is exposed, so success comes at the
                    // 13th exposed check, at least 13 × 25 ms = 325 ms after exposure.
                    QWindow* window = pick(*this)->windowHandle();
                    // Exposed, then a few more checks, so the window system has painted it.
                    return window != nullptr && window->isExposed() && ++*checks > 12;
                },
            .report = [this, pick] { panels_.push_back(Grab(*pick(*this))); },
        });
    };
    // Captureless lambdas, so they convert to the plain function pointer `view` takes.
    const auto ming = [](JukeboxDemo& demo) -> QWidget* { return &demo.ming_->window(); };
    const auto alice = [](JukeboxDemo& demo) -> QWidget* { return &demo.alice_->window(); };
    view(
        QStringLiteral("小明's search results on the screen"),
        [this] {
            // The windows are placed side by side: Alice's starts 32 pixels right of 小明's right
            // edge, so a real screen shows both at once.
            ming_->window().move(24, 24);
            alice_->window().move(24 + ming_->window().width() + 32, 24);
            ming_->window().ShowPage(client::ClientWindow::kSearchPage);
        },
        ming);
    view(
        QStringLiteral("小明's requested songs on the screen"),
        [this] { ming_->window().ShowPage(client::ClientWindow::kRequestedPage); }, ming);
    view(
        QStringLiteral("小明's chat from its start on the screen"),
        [this] {
            ming_->window().ShowPage(client::ClientWindow::kChatPage);
            // Scrolling to 0 shows the chat from its first item.
            ming_->chatView().list()->scrollBar()->setValue(0);
        },
        ming);
    view(
        QStringLiteral("Alice's chat at its end on the screen"),
        [this] {
            alice_->window().ShowPage(client::ClientWindow::kChatPage);
            alice_->chatView().list()->ScrollToBottom();
        },
        alice);
    // With neither start nor done, this step is done at once, and its report writes the file.
    script_.Add(
        {.awaited = QStringLiteral("the screenshot"), .report = [this] { SaveScreenshot(); }});
}

QImage JukeboxDemo::Grab(QWidget& window) {
    // Offscreen there is no screen: the window paints itself.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return window.grab().toImage();
    // frameGeometry includes the window decorations, so the grab takes the window as the screen
    // shows it.
    const QRect frame = window.frameGeometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage();
}

// Lays the grabs out two per row, in the order they were taken. Every cell has the size of the
// first grab. For example, 800×600 grabs give a 1684×1284 sheet.
void JukeboxDemo::SaveScreenshot() {
    constexpr int kMargin = 28;
    const QSize panel = panels_.front().size();
    QImage sheet(2 * panel.width() + 3 * kMargin, 2 * panel.height() + 3 * kMargin,
                 QImage::Format_RGB32);
    sheet.fill(QColor(0xe4, 0xe8, 0xef));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        // Column i % 2 and row i / 2: the fourth grab (i = 3) lands at (28 + 828, 28 + 628) =
        // (856, 656).
        const QPoint at(kMargin + static_cast<int>(i % 2) * (panel.width() + kMargin),
                        kMargin + static_cast<int>(i / 2) * (panel.height() + kMargin));
        // A soft shadow under each window.
        for (int spread = 8; spread > 0; spread -= 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(20, 30, 60, 10));
            painter.drawRoundedRect(
                QRect(at, panel).adjusted(-spread, -spread + 3, spread, spread + 3), spread,
                spread);
        }
        painter.drawImage(at, panels_[i]);
    }
    painter.end();
    // A write failure fails the whole script.
    if (!sheet.save(options_.screenshot, "PNG")) {
        script_.Fail(QStringLiteral("could not write %1").arg(options_.screenshot));
        return;
    }
    script_.Say(QStringLiteral("wrote %1 (%2 window grabs, %3x%4)")
                    .arg(options_.screenshot, QGuiApplication::platformName())
                    .arg(sheet.width())
                    .arg(sheet.height()));
}

// The last step: it has no start or done and only prints what each side ended up with.
void JukeboxDemo::AddFinalReport() {
    script_.Add({
        .awaited = QStringLiteral("the report"),
        .report =
            [this] {
                for (const auto& [name, client] :
                     {std::pair{kMing, ming_.get()}, std::pair{kAlice, alice_.get()}}) {
                    script_.Say(QStringLiteral("== %1's chat view").arg(name));
                    for (const QString& line : ChatTranscript::Lines(client->models().chat))
                        script_.Say(QStringLiteral("    ") + line);
                }
                script_.Say(QStringLiteral("== 小明's requested songs"));
                const client::SongListModel& requested = ming_->models().requestedSongs;
                for (int row = 0; row < requested.SongCount(); ++row) {
                    const client::SongRecord song = requested.SongAt(row);
                    script_.Say(QStringLiteral("    %1 - %2").arg(song.title, song.singer));
                }
                script_.Say(QStringLiteral("== the server"));
                // For each prefix, the newest matching server line is printed, or a note that the
                // server said nothing of that kind.
                for (const QString& prefix : {QStringLiteral("now playing:"),
                                              QStringLiteral("queue:"), QStringLiteral("player:")})
                    script_.Say(QStringLiteral("    ") + LastServerLine(prefix));
            },
    });
}

// True only when the same item is found in both clients' chat models.
bool JukeboxDemo::BothShow(const ItemTest& test) const {
    return Shows(ming_->models().chat, test) && Shows(alice_->models().chat, test);
}

// False while any picture in either chat view is still loading.
bool JukeboxDemo::PicturesSettled() const {
    for (client::ClientInstance* client : {ming_.get(), alice_.get()}) {
        if (Shows(client->models().chat,
                  [](const client::ChatEntry& item) { return item.pictureLoading; }))
            return false;
    }
    return true;
}

void JukeboxDemo::SayNewItems() {
    for (auto [client, shown, name] : {std::tuple{ming_.get(), &mingShown_, kMing},
                                       std::tuple{alice_.get(), &aliceShown_, kAlice}}) {
        const QStringList lines = ChatTranscript::Lines(client->models().chat);
        for (qsizetype i = *shown; i < lines.size(); ++i)
            script_.Say(name + QStringLiteral(" | ") + lines[i]);
        *shown = static_cast<int>(lines.size());
    }
}

// Searches from the newest line backward, so the most recent matching line wins.
QString JukeboxDemo::LastServerLine(const QString& prefix) const {
    const QStringList& lines = server_.lines();
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].startsWith(prefix))
            return lines[i];
    }
    return prefix + QStringLiteral(" (nothing said)");
}

// Compares whole lines exactly, and only against the lines still kept, at most
// ChildProgram::kMaxLines.
bool JukeboxDemo::ServerSaid(const QString& line) const {
    return server_.lines().contains(line);
}

}  // namespace vinylo::jukebox
