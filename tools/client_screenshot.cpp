// Renders the client window to a PNG so its look can be checked without a
// display:
//   QT_QPA_PLATFORM=offscreen vinylo_client_screenshot window.png [page]
#include <QApplication>
#include <cstdio>

#include "client/chat_page.h"
#include "client/client_models.h"
#include "client/client_skin.h"
#include "client/client_window.h"
#include "client/room_state.h"
#include "client/settings_panel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: vinylo_client_screenshot FILE.png [chat|settings|search|requested]\n");
        return 2;
    }
    using namespace vinylo::client;
    ClientModels models;
    models.settings.SetAvatarPicture(skin::BuiltInAvatarPng());
    ClientWindow window(models, false);
    const QString page = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("chat");
    if (page == QLatin1String("search"))
        window.ShowPage(ClientWindow::kSearchPage);
    if (page == QLatin1String("requested"))
        window.ShowPage(ClientWindow::kRequestedPage);
    window.show();
    if (page == QLatin1String("settings"))
        window.chatPage()->settingsPanel()->move(SettingsPanel::kOpenX, SettingsPanel::kTop);
    QApplication::processEvents();
    const bool ok = window.grab().save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[1]);
    return ok ? 0 : 1;
}
