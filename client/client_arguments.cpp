#include "client/client_arguments.h"

namespace vinylo::client {

ParsedClientArguments ParseClientArguments(const QStringList& arguments) {
    ClientArguments parsed;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed.help = true;
            continue;
        }
        return {std::nullopt, QStringLiteral("unknown argument: ") + argument};
    }
    return {parsed, {}};
}

QString ClientUsage() {
    return QStringLiteral(
        "Usage: vinylo_client [--help]\n"
        "\n"
        "Vinylo's client: the chat room of a song-request server, song search and\n"
        "song requests.\n"
        "\n"
        "  -h, --help  show this text\n"
        "\n"
        "Without a display (no DISPLAY or WAYLAND_DISPLAY, and no QT_QPA_PLATFORM)\n"
        "the client runs on Qt's offscreen platform, unseen.\n");
}

}  // namespace vinylo::client
