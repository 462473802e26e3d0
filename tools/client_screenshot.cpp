// Renders the client window to a PNG so its look can be checked without a
// display:
//   QT_QPA_PLATFORM=offscreen vinylo_client_screenshot window.png [page]
// page: chat (the first screen of a new user), settings, search, requested,
// or avatar (the avatar window "个人头像修改" alone).
#include <QApplication>
#include <QMouseEvent>
#include <cstdio>

#include "client/avatar_window.h"
#include "client/chat_page.h"
#include "client/client_instance.h"
#include "client/client_window.h"
#include "client/settings_panel.h"
#include "platform/fake_tray_icon.h"
#include "ui/click_label.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: vinylo_client_screenshot FILE.png [chat|settings|search|requested|avatar]\n");
        return 2;
    }
    using namespace vinylo::client;
    // No settings files and no tray: the first start of a new user.
    ClientInstance::Options options;
    options.makeTray = [] { return std::make_unique<vinylo::platform::FakeTrayIcon>(); };
    options.trayAvailable = false;
    ClientInstance client(std::move(options));
    client.Start();
    ClientWindow& window = client.window();
    const QString page = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("chat");
    if (page == QLatin1String("search"))
        window.ShowPage(ClientWindow::kSearchPage);
    if (page == QLatin1String("requested"))
        window.ShowPage(ClientWindow::kRequestedPage);
    if (page == QLatin1String("settings"))
        window.chatPage()->settingsPanel()->move(SettingsPanel::kOpenX, SettingsPanel::kTop);
    QWidget* shown = &window;
    if (page == QLatin1String("avatar")) {
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(30, 30), QPointF(30, 30),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.avatar(), &doubleClick);
        shown = client.avatarWindow();
    }
    QApplication::processEvents();
    const bool ok = shown && shown->grab().save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[1]);
    return ok ? 0 : 1;
}
