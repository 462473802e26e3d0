// The whole jukebox in a scripted session on this machine, headless:
//   vinylo_demo [--library DIR] [--screenshot FILE.png]
//               [--catalog PROGRAM] [--server PROGRAM]
// Prints what each side saw; exits 0 only when everything arrived.
#include <QApplication>
#include <clocale>
#include <cstdio>

#include "platform/message_box.h"
#include "tools/jukebox/jukebox_demo.h"

namespace {

// Printed on stdout for --help or -h, and on stderr after an unknown option or an option missing
// its value.
constexpr char kUsage[] =
    "Usage: vinylo_demo [--library DIR] [--screenshot FILE.png]\n"
    "                   [--catalog PROGRAM] [--server PROGRAM]\n"
    "\n"
    "Runs the whole jukebox once on this machine: vinylo_catalog and vinylo_server\n"
    "on free ports (the server plays silently), two clients on the offscreen\n"
    "platform. One searches (by pinyin initials too) and requests two songs, the\n"
    "other chats, shares an emoticon and cuts a song. Prints what each side saw\n"
    "and exits 0 only when everything arrived (within a minute).\n"
    "\n"
    "  --library DIR        the music folder (default: a sample library made for\n"
    "                       this run)\n"
    "  --screenshot FILE    a PNG of both client windows at the end; with a display\n"
    "                       (DISPLAY set) the windows are shown on it and grabbed\n"
    "  --catalog PROGRAM    vinylo_catalog to run (default: the one built beside)\n"
    "  --server PROGRAM     vinylo_server to run (default: the one built beside)\n";

}  // namespace

int main(int argc, char** argv) {
    vinylo::jukebox::JukeboxDemo::Options options;
    // These built-in program paths are the defaults; --catalog and --server replace them.
    options.catalogProgram = QStringLiteral(VINYLO_CATALOG_BINARY);
    options.serverProgram = QStringLiteral(VINYLO_SERVER_BINARY);
    // Each known option takes the next argument as its value, and a later repeat of the same
    // option replaces the earlier one.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // value stays null for an unknown argument, and also for --help, which returns before the
        // check below.
        QString* value = nullptr;
        if (argument == QLatin1String("--library"))
            value = &options.library;
        else if (argument == QLatin1String("--screenshot"))
            value = &options.screenshot;
        else if (argument == QLatin1String("--catalog"))
            value = &options.catalogProgram;
        else if (argument == QLatin1String("--server"))
            value = &options.serverProgram;
        else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Exit code 2 marks a usage error: "--library" as the last argument prints "needs a
        // value", and "--foo" prints "needs to be known", each followed by the usage text.
        if (value == nullptr || i + 1 >= argc) {
            std::fprintf(stderr, "vinylo_demo: %s needs %s\n\n%s", argv[i],
                         value == nullptr ? "to be known" : "a value", kUsage);
            return 2;
        }
        *value = QString::fromLocal8Bit(argv[++i]);
    }

    // Headless unless a picture of the real screen is asked for.
    const bool onDisplay = !options.screenshot.isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY");
    // The platform is chosen when QApplication is constructed, so the variable must be set before
    // the next line; otherwise the offscreen platform would not be used.
    if (!onDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication sets the locale from the environment, so the numeric part is reset afterwards
    // to keep '.' as the decimal point in the "%5.1f" times and in the numbers the demo formats.
    std::setlocale(LC_NUMERIC, "C");
    // Windows opened and closed by the demo do not end the event loop; only the demo's finished
    // signal does.
    QApplication::setQuitOnLastWindowClosed(false);
    // A box would wait for a hand that never comes: it is said instead.
    vinylo::platform::SetMessageBoxHandler([](const vinylo::platform::MessageBoxRequest& box) {
        // Each message box is printed with its caption and text instead of being shown, so the
        // headless run never blocks on one.
        std::printf("message box (%s): %s\n", box.caption.toUtf8().constData(),
                    box.text.toUtf8().constData());
    });
    // The offscreen platform says this whenever a window is raised: noise.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            // Only this exact message is dropped; every other message is printed to stderr in Qt's
            // usual format.
            if (message == QLatin1String("This plugin does not support raise()"))
                return;
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        });

    vinylo::jukebox::JukeboxDemo demo(options);
    // The demo's 0 or 1 becomes the return value of app.exec() and so the process exit code.
    QObject::connect(&demo, &vinylo::jukebox::JukeboxDemo::finished, &app,
                     [](int code) { QApplication::exit(code); });
    // Run() only queues the steps and their timers; they run once app.exec() starts the event
    // loop.
    demo.Run();
    return app.exec();
}
