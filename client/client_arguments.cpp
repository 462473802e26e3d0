#include "client/client_arguments.h"

namespace vinylo::client {

ParsedClientArguments ParseClientArguments(const QStringList& arguments) {
    ClientArguments parsed;
    const QString configDir = QStringLiteral("--config-dir");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed.help = true;
            continue;
        }
        if (argument == configDir || argument.startsWith(configDir + QLatin1Char('='))) {
            const bool joined = argument != configDir;
            if (!joined && i + 1 >= arguments.size())
                return {std::nullopt, QStringLiteral("--config-dir needs a folder")};
            parsed.configDir = joined ? argument.mid(configDir.size() + 1) : arguments[++i];
            if (parsed.configDir.isEmpty())
                return {std::nullopt, QStringLiteral("--config-dir needs a folder")};
            continue;
        }
        return {std::nullopt, QStringLiteral("unknown argument: ") + argument};
    }
    return {parsed, {}};
}

QString ClientUsage() {
    return QStringLiteral(
        "Usage: vinylo_client [--config-dir DIR] [--help]\n"
        "\n"
        "Vinylo's client: the chat room of a song-request server, song search and\n"
        "song requests.\n"
        "\n"
        "  --config-dir DIR  keep the settings (e.ini) and the requested songs (gq.ini)\n"
        "                    in DIR, created when first written. Without it: the\n"
        "                    program's own folder when it holds an e.ini, otherwise\n"
        "                    $XDG_CONFIG_HOME/vinylo (~/.config/vinylo)\n"
        "  -h, --help        show this text\n"
        "\n"
        "Without a display (no DISPLAY or WAYLAND_DISPLAY, and no QT_QPA_PLATFORM)\n"
        "the client runs on Qt's offscreen platform, unseen.\n");
}

}  // namespace vinylo::client
