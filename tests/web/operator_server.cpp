// vinylo_server with its window on the offscreen platform and a hand for the
// operator: the page's end-to-end tests write a line on standard input and
// this program does what the operator would do with the mouse, through the
// window's own controls.
//   mute NAME | unmute NAME | kick NAME   (the first row of the online list named NAME)
// It answers each line with "operator: done LINE" or "operator: no such user NAME".
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <clocale>
#include <cstdio>
#include <string>

#include "server/online_users_model.h"
#include "server/server_arguments.h"
#include "server/server_program.h"
#include "server/server_room.h"
#include "server/server_window.h"
#include "ui/list_view.h"

namespace {

using vinylo::server::ServerWindow;

void Act(ServerWindow& window, const QString& line) {
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString name = line.section(QLatin1Char(' '), 1);
    QAction* action = verb == QLatin1String("mute")     ? window.muteAction()
                      : verb == QLatin1String("unmute") ? window.unmuteAction()
                      : verb == QLatin1String("kick")   ? window.kickAction()
                                                        : nullptr;
    const auto& users = window.room().users();
    int row = -1;
    for (int r = 0; r < users.rowCount() && row < 0; ++r) {
        if (users.data(users.index(r, 0)).toString() == name)
            row = r;
    }
    if (action == nullptr || row < 0) {
        std::printf("operator: no such user %s\n", qPrintable(name));
    } else {
        window.onlineUsers()->SelectRow(row);
        action->trigger();
        std::printf("operator: done %s\n", qPrintable(line));
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto parsed = vinylo::server::ParseServerArguments(arguments);
    if (!parsed.arguments || parsed.arguments->headless) {
        std::fprintf(stderr, "operator_server: %s\n", qPrintable(parsed.error));
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    vinylo::server::ServerProgram program(
        *parsed.arguments, false, vinylo::server::ServerWindowOptions{.trayAvailable = false});
    QObject::connect(&program, &vinylo::server::ServerProgram::finished, &app,
                     [](int code) { QApplication::exit(code); });
    if (!program.Start())
        return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            Act(*program.window(), QString::fromUtf8(pending.substr(0, end)).trimmed());
            pending.erase(0, end + 1);
        }
    });
    return app.exec();
}
