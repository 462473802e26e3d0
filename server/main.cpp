// vinylo_server: the song-request server.
#include <QApplication>
#include <QCoreApplication>
#include <clocale>
#include <csignal>
#include <cstdio>

#include "platform/program_arguments.h"
#include "platform/server_socket.h"
#include "platform/unix_signals.h"
#include "platform/window_platform.h"
#include "server/server_arguments.h"
#include "server/server_program.h"

int main(int argc, char** argv) {
    const auto parsed =
        vinylo::server::ParseServerArguments(vinylo::platform::ArgumentList(argc, argv));
    if (const auto code =
            vinylo::platform::UsageExit("vinylo_server", parsed, vinylo::server::ServerUsage()))
        return *code;
    if (parsed.arguments->printLimits) {
        auto options = vinylo::server::RoomOptionsFor(*parsed.arguments);
        QStringList problems;
        bool keepQueue = false;
        options.rules = vinylo::server::ConfiguredRules(
            *parsed.arguments, vinylo::server::ServerFiles::FromEnvironment(), &problems,
            &keepQueue);
        for (const QString& problem : problems)
            std::fprintf(stderr, "vinylo_server: %s\n", qPrintable(problem));
        const auto web = vinylo::server::WebRoomOptionsFor(*parsed.arguments);
        std::fputs(qPrintable(vinylo::server::LimitsText(options, web, keepQueue)), stdout);
        return 0;
    }

    if (parsed.arguments->checkPort) {
        QCoreApplication app(argc, argv);
        vinylo::platform::ServerSocket socket;
        const quint16 port = parsed.arguments->port;
        if (!socket.Listen(port)) {
            std::fprintf(stderr, "vinylo_server: cannot listen on port %u: %s\n", port,
                         qPrintable(socket.ErrorString()));
            return 1;
        }
        std::printf("vinylo_server: can listen on port %u\n", socket.Port());
        return 0;
    }

    if (parsed.arguments->headless) {
        // No window, so no window platform: nothing of the desktop is loaded.
        QCoreApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        vinylo::server::ServerProgram program(*parsed.arguments, false);
        QObject::connect(&program, &vinylo::server::ServerProgram::finished, &app,
                         [](int code) { QCoreApplication::exit(code); });
        // Ended from outside, the server leaves through its own way out: the
        // web guests are told it is stopping.
        vinylo::platform::UnixSignals termination({SIGTERM, SIGINT, SIGHUP});
        QObject::connect(&termination, &vinylo::platform::UnixSignals::received, &app,
                         [] { QCoreApplication::exit(0); });
        if (!program.Start())
            return 1;
        return app.exec();
    }

    const bool hasDisplay = vinylo::platform::ChooseWindowPlatform("vinylo_server");
    QApplication app(argc, argv);
    // QApplication takes the locale from the environment; the media engine
    // needs the C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    // The window hides to the tray and message boxes come and go: the
    // program ends only when asked to.
    QApplication::setQuitOnLastWindowClosed(false);

    vinylo::server::ServerProgram program(*parsed.arguments, hasDisplay);
    QObject::connect(&program, &vinylo::server::ServerProgram::finished, &app,
                     [](int code) { QApplication::exit(code); });
    vinylo::platform::UnixSignals termination({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&termination, &vinylo::platform::UnixSignals::received, &app,
                     [] { QApplication::exit(0); });
    if (!program.Start() && !hasDisplay) {
        return 1;
    }
    return app.exec();
}
