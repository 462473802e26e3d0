// Renders the client window to a PNG so its look can be checked without a
// display:
//   QT_QPA_PLATFORM=offscreen vinylo_client_screenshot FILE.png [chat|settings|search|requested]
// "first" is the first screen of a new user (no settings files), "avatar"
// the avatar window "个人头像修改" alone. "chat" shows a lively room: the real server window on
// loopback, three clients talking, a picture, an emoticon, a song playing with its cover, pictures
// served by a loopback host. "search" shows the answer of a real search of that host, "requested" a
// few songs requested from it.
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTextEdit>
#include <cstdio>
#include <memory>

#include "client/avatar_window.h"
#include "client/chat_feed.h"
#include "client/chat_page.h"
#include "client/chatview/chat_list.h"
#include "client/client_instance.h"
#include "client/client_skin.h"
#include "client/client_window.h"
#include "client/outgoing_chat.h"
#include "client/search/requested_songs_page.h"
#include "client/search/search_page.h"
#include "client/search/song_requests.h"
#include "client/search/song_search.h"
#include "client/server_connection.h"
#include "client/settings_panel.h"
#include "platform/client_socket.h"
#include "platform/fake_player.h"
#include "platform/fake_tray_icon.h"
#include "platform/server_socket.h"
#include "protocol/catalog_api.h"
#include "protocol/client_messages.h"
#include "protocol/gbk.h"
#include "server/server_room.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wire_client.h"
#include "ui/click_label.h"
#include "ui/default_avatar.h"
#include "ui/emoticon_icons.h"
#include "ui/emoticon_table.h"
#include "ui/image_button.h"
#include "ui/report_view.h"

namespace {

using namespace vinylo;

// Encodes an image as PNG bytes in memory, for the loopback host to serve.
QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A round-faced avatar in one colour with a letter.
QImage Avatar(QColor colour, const QString& letter) {
    // An 80 by 80 square filled with the colour, with the letter drawn centred in white at 40
    // pixels.
    QImage image(80, 80, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, letter);
    return image;
}

QImage Photo() {
    // A 640 by 420 picture: a top-to-bottom gradient, a filled circle, and a dark band over the
    // bottom 90 pixels starting at y 330.
    QImage image(640, 420, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 420);
    sky.setColorAt(0, QColor(0x2c, 0x52, 0xb3));
    sky.setColorAt(1, QColor(0xf4, 0xa2, 0x61));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xff, 0xe0, 0x8a));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(470, 260), 60, 60);
    p.setBrush(QColor(0x1f, 0x2f, 0x6b));
    p.drawRect(0, 330, 640, 90);
    return image;
}

QImage Cover() {
    // A 300 by 300 dark square with a gradient disc of radius 120 and the song title centred on
    // it.
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), QColor(0x22, 0x22, 0x28));
    QRadialGradient disc(QPointF(150, 150), 130);
    disc.setColorAt(0, QColor(0x6a, 0x98, 0xf4));
    disc.setColorAt(1, QColor(0x2c, 0x52, 0xb3));
    p.setBrush(disc);
    p.drawEllipse(QPointF(150, 150), 120, 120);
    QFont font;
    font.setPixelSize(46);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("晴天"));
    return image;
}

// The songs the loopback host's search finds.
constexpr std::pair<const char*, const char*> kSongs[] = {
    {"晴天", "周杰伦"},     {"七里香", "周杰伦"},       {"稻香", "周杰伦"},   {"夜曲", "周杰伦"},
    {"后来", "刘若英"},     {"小幸运", "田馥甄"},       {"平凡之路", "朴树"}, {"成都", "赵雷"},
    {"光年之外", "邓紫棋"}, {"起风了", "买辣椒也用券"}, {"匆匆那年", "王菲"}, {"江南", "林俊杰"},
    {"红豆", "王菲"},       {"海阔天空", "Beyond"},
};

std::string SearchAnswer(const std::string& base) {
    // Builds the JSON answer {"data":[...]} with one object per song. Ids start at 1000, so the
    // first entry points at base/songs/1000.mp3 and base/covers/1000.png. A comma goes before
    // every entry but the first.
    std::string data;
    for (size_t i = 0; i < std::size(kSongs); ++i) {
        const std::string id = std::to_string(1000 + i);
        data += std::string(data.empty() ? "" : ",") + "{\"title\":\"" + kSongs[i].first +
                "\",\"author\":\"" + kSongs[i].second + "\",\"url\":\"" + base + "/songs/" + id +
                ".mp3\",\"pic\":\"" + base + "/covers/" + id + ".png\"}";
    }
    return "{\"data\":[" + data + "]}";
}

template <typename Predicate>
bool WaitFor(Predicate done) {
    // Runs the event loop until done returns true or 30 seconds pass, and returns whether done
    // became true.
    return QTest::qWaitFor(done, 30000);
}

// A new user's client: no settings files, nothing connected; or its avatar
// window, opened as a double-click on the avatar opens it.
int FirstScreen(bool avatarWindow, const QString& file) {
    // A fake tray, with no tray available, keeps the client off the system tray.
    client::ClientInstance::Options options;
    options.makeTray = [] { return std::make_unique<platform::FakeTrayIcon>(); };
    options.trayAvailable = false;
    client::ClientInstance client(std::move(options));
    client.Start();
    QWidget* shown = &client.window();
    if (avatarWindow) {
        // sendEvent delivers the double-click synchronously to the avatar widget. If no avatar
        // window results, shown is null and nothing is written.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(30, 30), QPointF(30, 30),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(client.window().avatar(), &doubleClick);
        shown = client.avatarWindow();
    }
    // Lets pending layout and paint events run before the grab.
    QApplication::processEvents();
    const bool ok = shown && shown->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without a file name the tool exits with 2; when no page is named, chat is shot.
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: vinylo_client_screenshot FILE.png "
                     "[chat|settings|search|requested|first|avatar]\n");
        return 2;
    }
    const QString page = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("chat");
    if (page == QLatin1String("first") || page == QLatin1String("avatar"))
        return FirstScreen(page == QLatin1String("avatar"), QString::fromLocal8Bit(argv[1]));

    // The pictures are encoded once up front, so the host's handler only hands out these byte
    // strings.
    const std::string avatarA =
        Png(Avatar(QColor(0xe8, 0x6a, 0x5b), QStringLiteral("杰"))).toStdString();
    const std::string avatarB =
        Png(Avatar(QColor(0x5b, 0xa8, 0x6a), QStringLiteral("丽"))).toStdString();
    const std::string avatarC =
        Png(Avatar(QColor(0x3d, 0x6f, 0xe0), QStringLiteral("明"))).toStdString();
    const std::string photo = Png(Photo()).toStdString();
    const std::string cover = Png(Cover()).toStdString();
    // Drawn here: the host answers on its own threads.
    const std::string emoticon = Png(ui::EmoticonIcon(13, 72)).toStdString();
    std::string searchAnswer;  // set before the first search
    // Every route but the search answers on the target alone, whatever the method. A target
    // containing /expression/ anywhere gets the emoticon, and anything else gets 404.
    testing::LoopbackHttpServer host([&](const testing::HttpRequest& request) {
        testing::HttpResponse response;
        if (request.method == "POST" && request.target == protocol::catalog_api::kSearchPath) {
            response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
            response.body = searchAnswer;
        } else if (request.target == "/jie.png")
            response.body = avatarA;
        else if (request.target == "/li.png")
            response.body = avatarB;
        else if (request.target == "/ming.png")
            response.body = avatarC;
        else if (request.target == "/cover.png")
            response.body = cover;
        else if (request.target == "/sunset.png")
            response.body = photo;
        else if (request.target.find("/expression/") != std::string::npos)
            response.body = emoticon;
        else
            response.status = 404;
        return response;
    });

    platform::FakePlayer player;
    server::ServerRoomOptions roomOptions;
    roomOptions.player = &player;
    server::ServerRoom room(roomOptions);
    // Port 0 lets the system pick; the clients and the raw requester connect to the port read back
    // here.
    room.socket().Listen(0);
    const QString port = QString::number(room.socket().Port());

    std::vector<std::unique_ptr<client::ClientInstance>> clients;
    // Each client is waited for until its own online list holds every client so far, so joins
    // happen one at a time: the third waits for 3 entries. The returned reference stays valid as
    // clients grows, because each instance lives behind its own unique_ptr.
    auto join = [&](const QString& nickname, const std::string& avatar) -> client::ClientInstance& {
        client::ClientInstance::Options options;
        options.makeTray = [] { return std::make_unique<platform::FakeTrayIcon>(); };
        options.trayAvailable = false;
        options.catalogBase = QString::fromStdString(host.Url(""));
        clients.push_back(std::make_unique<client::ClientInstance>(options));
        client::ClientInstance& c = *clients.back();
        c.settings().SetNickname(nickname);
        c.settings().SetAvatarUrl(QString::fromStdString(avatar));
        c.settings().SetAvatarPicture(client::skin::BuiltInAvatarPng());
        c.settings().SetServerIp(QStringLiteral("127.0.0.1"));
        c.settings().SetServerPort(port);
        c.Start();
        c.connection().ConnectToServer(false);
        const size_t n = clients.size();
        WaitFor([&] { return c.room().onlineUsers().entries().size() == n; });
        return c;
    };
    // The first client joined is me, the one whose window is shot.
    client::ClientInstance& me = join(QStringLiteral("小明"), host.Url("/ming.png"));
    client::ClientInstance& jie = join(QStringLiteral("阿杰"), host.Url("/jie.png"));
    client::ClientInstance& li = join(QStringLiteral("Lily"), host.Url("/li.png"));
    me.room().SetAnnouncement(QStringLiteral("公告：今晚八点，周杰伦专场"));

    // Sends from any client but waits on me's chat list, so every message has reached the client
    // being shot before the next one goes.
    auto say = [&](client::ClientInstance& who, const QString& text) {
        const int before = me.models().chat.count();
        who.window().chatPage()->input()->setPlainText(text);
        who.outgoing().SendChatText();
        WaitFor([&] { return me.models().chat.count() > before; });
    };
    say(jie, QStringLiteral("大家好，今晚听什么？"));
    {
        const int before = me.models().chat.count();
        jie.outgoing().SharePicture(QString::fromStdString(host.Url("/sunset.png")));
        WaitFor([&] { return me.models().chat.count() > before; });
    }
    say(li, QStringLiteral("好美的晚霞！来一首《晴天》吧"));
    // A raw connection sends the song request directly, with its text fields converted to GBK.
    testing::WireClient requester(room.socket().Port());
    requester.Send(protocol::BuildSongRequest(
        {host.Url("/cover.png"), protocol::Utf8ToGbk("Lily"), "http://127.0.0.1:9/qingtian.mp3",
         protocol::Utf8ToGbk("晴天"), protocol::Utf8ToGbk("周杰伦")}));
    // Once the fake player has been handed a song, it is set to Playing so that the window shows
    // the playing state.
    WaitFor([&] { return !player.played().isEmpty(); });
    player.setState(platform::Player::State::Playing);
    // Waits until no download is pending and more than five chat items are listed.
    WaitFor([&] { return me.feed().downloading() == 0 && me.models().chat.count() > 5; });
    say(me, QStringLiteral("好听！前奏一响就知道是它"));
    {
        const int before = me.models().chat.count();
        li.outgoing().SharePicture(QString::fromStdString(ui::EmoticonAddress(13, host.Url(""))));
        // Done only when the newest item is a picture that has finished loading, so the emoticon
        // is drawn and not its loading state.
        WaitFor([&] {
            const auto& list = me.models().chat;
            return list.count() > before &&
                   list.at(list.count() - 1).kind == client::ChatItemKind::Picture &&
                   !list.at(list.count() - 1).pictureLoading;
        });
    }
    WaitFor([&] { return me.feed().downloading() == 0; });
    // A short extra pass of the event loop after the downloads.
    QTest::qWait(100);

    client::ClientWindow& window = me.window();
    if (page == QLatin1String("search") || page == QLatin1String("requested")) {
        // The answer is set before the endpoint and the search, because the host's threads read it
        // when the request arrives.
        searchAnswer = SearchAnswer(host.Url(""));
        me.settings().SetSearchEndpoint(
            QString::fromStdString(host.Url(protocol::catalog_api::kSearchPath)));
        client::SearchPage& search = *window.searchPage();
        search.searchBox()->setText(QStringLiteral("周杰伦"));
        // Connected before NewSearch, so an answer that comes quickly is not missed.
        bool answered = false;
        QObject::connect(&me.search(), &client::SongSearch::answered, [&] { answered = true; });
        me.search().NewSearch(search.searchBox()->text());
        WaitFor([&] { return answered; });
    }
    if (page == QLatin1String("search")) {
        window.ShowPage(client::ClientWindow::kSearchPage);
        // The picker shown, as after a click on its toggle.
        window.searchPage()->sourceToggle()->click();
        window.searchPage()->sourcePicker()->setCurrentIndex(4);
        window.searchPage()->results()->SelectRow(1);
    }
    if (page == QLatin1String("requested")) {
        // With 14 songs in the answer, every row here exists. They are requested in this order,
        // and the fourth entry is then selected and requested again.
        for (int row : {1, 0, 9, 2, 5})
            me.requests().RequestResult(row);
        window.ShowPage(client::ClientWindow::kRequestedPage);
        window.requestedPage()->list()->SelectRow(3);
        window.requestedPage()->list()->setFocus();
        me.requests().RepeatRequest(3);
    }
    if (page == QLatin1String("settings")) {
        window.chatPage()->settingsPanel()->Open();
        // Gives the panel 300 ms to open before the shot.
        QTest::qWait(300);
    }
    // Typed after every send, so the draft is not sent and appears in the shot.
    window.chatPage()->input()->setPlainText(QStringLiteral("一会儿再点一首《稻香》"));
    QApplication::processEvents();
    // Exits 0 when the PNG was written and 1 otherwise.
    const bool ok = window.grab().save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[1]);
    return ok ? 0 : 1;
}
