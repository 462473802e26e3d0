// vinylo_client: a listener's window on the song-request room.
#include <QApplication>
#include <QDir>
#include <clocale>
#include <csignal>
#include <cstdio>

#include "client/client_arguments.h"
#include "client/client_instance.h"
#include "client/client_window.h"
#include "client/config_location.h"
#include "client/settings_file.h"
#include "platform/program_arguments.h"
#include "platform/unix_signals.h"
#include "platform/window_platform.h"

namespace {

// The folder of e.ini and gq.ini; needs the application object (the
// program's own folder is one of the places).
QString ConfigDir(const vinylo::client::ClientArguments& arguments) {
    return vinylo::client::ConfigLocation::Resolve(
               {.configDir = arguments.configDir,
                .programDir = QCoreApplication::applicationDirPath(),
                .xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME"),
                .home = QDir::homePath()})
        .dir();
}

// Writes the settings given on the command line into e.ini; false, saying
// why, when it cannot.
bool WriteGivenSettings(const QString& configDir,
                        const vinylo::client::ClientArguments& arguments) {
    if (arguments.settings.empty())
        return true;
    QString error;
    const QString path = vinylo::client::ConfigLocation(configDir).settingsPath();
    if (vinylo::client::SettingsFile::WriteGivenTo(path, arguments.settings, error))
        return true;
    std::fprintf(stderr, "vinylo_client: %s\n", qPrintable(error));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed =
        vinylo::client::ParseClientArguments(vinylo::platform::ArgumentList(argc, argv));
    if (const auto code =
            vinylo::platform::UsageExit("vinylo_client", parsed, vinylo::client::ClientUsage()))
        return *code;
    const vinylo::client::ClientArguments& arguments = *parsed.arguments;
    if (arguments.writeSettingsOnly) {
        // No window: no display needed.
        QCoreApplication app(argc, argv);
        return WriteGivenSettings(ConfigDir(arguments), arguments) ? 0 : 1;
    }

    vinylo::platform::ChooseWindowPlatform("vinylo_client");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // Message boxes and the emoticon picker come and go; the program ends
    // only through its own exit paths.
    QApplication::setQuitOnLastWindowClosed(false);

    vinylo::client::ClientInstance::Options options;
    options.configDir = ConfigDir(arguments);
    if (!WriteGivenSettings(*options.configDir, arguments))
        return 1;
    vinylo::client::ClientInstance client(std::move(options));
    QObject::connect(&client, &vinylo::client::ClientInstance::finished, &app,
                     [](int code) { QApplication::exit(code); });
    // Ended from outside (a script, the session, Ctrl+C): as when the window
    // system closes the window, so the settings and the songs are saved.
    vinylo::platform::UnixSignals termination({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&termination, &vinylo::platform::UnixSignals::received, &client,
                     [&client] { client.window().close(); });
    client.Start();
    return app.exec();
}
