#include "client/client_arguments.h"

#include "platform/program_arguments.h"

namespace vinylo::client {

ParsedClientArguments ParseClientArguments(const QStringList& arguments) {
    ClientArguments parsed;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (platform::IsHelpOption(argument)) {
            parsed.help = true;
            continue;
        }
        if (const auto dir = platform::OptionValue(arguments, i, QLatin1String("--config-dir"))) {
            if (dir->isEmpty())
                return {std::nullopt, QStringLiteral("--config-dir needs a folder")};
            parsed.configDir = *dir;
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
