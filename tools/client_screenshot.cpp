// Renders the client window to a PNG so its look can be checked without a
// display:
//   QT_QPA_PLATFORM=offscreen vinylo_client_screenshot window.png [page]
// The search and requested-songs pages show a few songs, as after a search
// and some requests. Nothing goes to the network.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>

#include "client/chat_page.h"
#include "client/client_instance.h"
#include "client/client_models.h"
#include "client/client_skin.h"
#include "client/client_window.h"
#include "client/room_state.h"
#include "client/search/requested_songs_page.h"
#include "client/search/search_page.h"
#include "client/settings_panel.h"
#include "platform/fake_tray_icon.h"
#include "ui/image_button.h"
#include "ui/report_view.h"

namespace {

using namespace vinylo::client;

struct SampleSong {
    const char* title;
    const char* singer;
    const char* id;
};

constexpr SampleSong kSongs[] = {
    {"晴天", "周杰伦", "3f2a9c1d5e7b8a60"},     {"七里香", "周杰伦", "a81c44e09b2d7f13"},
    {"稻香", "周杰伦", "5d0e9b7c2a4f6183"},     {"夜曲", "周杰伦", "c2b9e8107d45a3f6"},
    {"后来", "刘若英", "0be4d7f29c16a85e"},     {"小幸运", "田馥甄", "94f1a2c8e0d7b536"},
    {"平凡之路", "朴树", "7e3c5a0f1b92d468"},   {"成都", "赵雷", "e6a07d9c38f4b215"},
    {"光年之外", "邓紫棋", "1c8f6e2d4a0b97c3"}, {"起风了", "买辣椒也用券", "b47d0a3e95c1f826"},
    {"匆匆那年", "王菲", "2a9d5c7e0f83b164"},   {"江南", "林俊杰", "d3f81b6a0c7e4592"},
    {"红豆", "王菲", "6b0c4e9f2d17a835"},       {"海阔天空", "Beyond", "f5e2a7c0b9d34168"},
};

QString Url(const char* kind, const char* id, const char* extension) {
    return QStringLiteral("http://192.168.1.20:8080/%1/%2%3")
        .arg(QString::fromLatin1(kind), QString::fromLatin1(id), QString::fromLatin1(extension));
}

void FillSearchPage(ClientInstance& client) {
    ClientModels& models = client.models();
    std::vector<QStringList> rows;
    for (const SampleSong& song : kSongs) {
        rows.push_back({QString::number(rows.size() + 1), QString::fromUtf8(song.title),
                        QString::fromUtf8(song.singer), Url("songs", song.id, ".mp3"),
                        Url("covers", song.id, "")});
    }
    models.searchResults.AppendRows(rows);
    SearchPage* page = client.window().searchPage();
    page->searchBox()->setText(QStringLiteral("周杰伦"));
    // The picker shown, as after a click on its toggle.
    page->sourceToggle()->click();
    page->sourcePicker()->setCurrentIndex(4);
    page->results()->SelectRow(1);
    page->statusLine()->setText(QStringLiteral("查询成功%1条数据").arg(rows.size()));
}

void FillRequestedPage(ClientInstance& client) {
    ClientModels& models = client.models();
    for (int i : {5, 2, 9, 0, 1}) {
        const SampleSong& song = kSongs[i];
        models.requestedSongs.AppendRow({QString::fromUtf8(song.title),
                                         QString::fromUtf8(song.singer),
                                         Url("songs", song.id, ".mp3"), Url("covers", song.id, "")});
    }
    RequestedSongsPage* page = client.window().requestedPage();
    page->list()->SelectRow(3);
    page->statusLine()->setText(QStringLiteral("点播歌曲《晴天》成功！"));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: vinylo_client_screenshot FILE.png [chat|settings|search|requested]\n");
        return 2;
    }
    ClientInstance::Options options;
    options.makeTray = [] { return std::make_unique<vinylo::platform::FakeTrayIcon>(); };
    options.trayAvailable = false;
    ClientInstance client(options);
    client.settings().SetAvatarPicture(skin::BuiltInAvatarPng());
    ClientWindow& window = client.window();
    const QString page = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("chat");
    if (page == QLatin1String("search")) {
        FillSearchPage(client);
        window.ShowPage(ClientWindow::kSearchPage);
    }
    if (page == QLatin1String("requested")) {
        FillRequestedPage(client);
        window.ShowPage(ClientWindow::kRequestedPage);
    }
    window.show();
    if (page == QLatin1String("settings"))
        window.chatPage()->settingsPanel()->move(SettingsPanel::kOpenX, SettingsPanel::kTop);
    QApplication::processEvents();
    const bool ok = window.grab().save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[1]);
    return ok ? 0 : 1;
}
