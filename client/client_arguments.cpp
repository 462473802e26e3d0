/*
 * Parses the client's command line into ClientArguments and builds the text --help prints.
 * ParseClientArguments walks the arguments after the program's name and tries each one in turn as
 * the help option, --write-settings, --config-dir, --server, and then any option named by a
 * SettingsFile row. The first argument that fits none of these, or a value that fails its check,
 * ends the parse with an error message and no arguments. ServerSettings turns --server into the IP
 * and port settings, and SettingText checks a row's value and gives the text it stores.
 * ClientUsage lays out the same options through UsageLine and takes the rows' options from
 * SettingsFile::Settings.
 */
#include "client/client_arguments.h"

#include <algorithm>

#include "client/client_settings.h"
#include "platform/program_arguments.h"

namespace vinylo::client {
namespace {

constexpr QLatin1String kServerOption("--server");
constexpr QLatin1String kWriteSettingsOption("--write-settings");
// Where the help texts of the options begin.
constexpr qsizetype kHelpColumn = 30;

// Four numbers from 0 to 255 between dots, as the address box holds them.
bool IsDottedIpv4(const QString& text) {
    // Anything but exactly three dots fails here: "1.2.3" gives three parts. "1..2.3" has four
    // parts, but the empty one is refused below.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        // The rule is one to three ASCII digits, so signs, spaces and "0001" are refused before
        // any number is read. "256" passes this test but fails the 255 bound, and "010" is taken
        // as 10.
        const bool digits = !part.isEmpty() && part.size() <= 3 &&
                            std::all_of(part.begin(), part.end(), [](QChar c) {
                                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                            });
        if (!digits || part.toUInt(&ok) > 255 || !ok)
            return false;
    }
    return true;
}

// "IP:PORT" as the IP and 端口 settings; unset when it is not an IPv4 address
// and a port from 1 to 65535.
std::optional<std::vector<SettingsFile::Given>> ServerSettings(const QString& value) {
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString ip = value.left(colon);
    const QString port = value.mid(colon + 1);
    // Besides whatever platform::PortNumber refuses, port 0 is refused here, so 1 to 65535 remain.
    const auto number = platform::PortNumber(port);
    if (!IsDottedIpv4(ip) || !number || *number == 0)
        return std::nullopt;
    // The port is stored as the parsed number written anew, not as the text that was given.
    return std::vector<SettingsFile::Given>{{SettingsFile::kIpKey, ip},
                                            {SettingsFile::kPortKey, QString::number(*number)}};
}

// The text an option of a settings row writes; unset with `error` set when
// the value does not fit.
std::optional<QString> SettingText(const SettingsFile::Setting& setting, const QString& value,
                                   QString& error) {
    const QString option = QLatin1String(setting.option);
    // Truth rows accept only lowercase "yes" or "no" and store ClientSettings' kTrue or kFalse
    // text. "Yes" or an empty value gives the "needs yes or no" error.
    if (setting.optionKind == SettingsFile::OptionKind::Truth) {
        if (value == QLatin1String("yes"))
            return QString::fromUtf16(ClientSettings::kTrue);
        if (value == QLatin1String("no"))
            return QString::fromUtf16(ClientSettings::kFalse);
        error = option + QStringLiteral(" needs yes or no");
        return std::nullopt;
    }
    // Every other row refuses an empty value. A row option given without any value arrives here as
    // an empty text and fails with the row's own value name.
    if (value.isEmpty()) {
        error = option + QStringLiteral(" needs ") + QLatin1String(setting.optionValueName);
        return std::nullopt;
    }
    // The length is counted in QString's UTF-16 units and compared with
    // SettingsFile::kMaxValueChars.
    if (value.size() > SettingsFile::kMaxValueChars) {
        error = option + QStringLiteral(" is longer than ") +
                QString::number(SettingsFile::kMaxValueChars) + QStringLiteral(" characters");
        return std::nullopt;
    }
    return value;
}

// "  --name VALUE" and its help, the help's further lines indented as its
// first.
QString UsageLine(const QString& option, const QString& help) {
    // For example, "-h, --help" makes "  -h, --help", which is 12 characters long, so 18 spaces
    // follow and the help starts at column 30. A line of 30 or more characters puts its help on
    // the next line, after 30 spaces.
    QString line = QStringLiteral("  ") + option;
    line += line.size() < kHelpColumn
                ? QString(kHelpColumn - line.size(), QLatin1Char(' '))
                : QStringLiteral("\n") + QString(kHelpColumn, QLatin1Char(' '));
    // Each line break inside the help gets 30 spaces after it, so the help's further lines line up
    // under its first.
    line += QString(help).replace(QLatin1Char('\n'),
                                  QStringLiteral("\n") + QString(kHelpColumn, QLatin1Char(' ')));
    return line + QLatin1Char('\n');
}

}  // namespace

ParsedClientArguments ParseClientArguments(const QStringList& arguments) {
    ClientArguments parsed;
    // The loop starts at 1 to skip the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Help does not end the loop, so later arguments are still parsed and can still fail the
        // parse.
        if (platform::IsHelpOption(argument)) {
            parsed.help = true;
            continue;
        }
        if (argument == kWriteSettingsOption) {
            parsed.writeSettingsOnly = true;
            continue;
        }
        // An empty folder is refused rather than stored, because an empty configDir means the
        // option was not given.
        if (const auto dir = platform::OptionValue(arguments, i, QLatin1String("--config-dir"))) {
            if (dir->isEmpty())
                return {std::nullopt, QStringLiteral("--config-dir needs a folder")};
            parsed.configDir = *dir;
            continue;
        }
        if (const auto server = platform::OptionValue(arguments, i, kServerOption)) {
            const auto given = ServerSettings(*server);
            if (!given)
                return {std::nullopt, QStringLiteral("--server needs IP:PORT, an IPv4 address "
                                                     "and a port from 1 to 65535")};
            // Each --server adds its IP and port pair. Given twice, both pairs are kept in order.
            parsed.settings.insert(parsed.settings.end(), given->begin(), given->end());
            continue;
        }
        // The row is looked up by the text before '='. With no '=', indexOf gives -1 and left(-1)
        // keeps the whole argument.
        const SettingsFile::Setting* setting = SettingsFile::FindOption(
            QStringView(argument).left(argument.indexOf(QLatin1Char('='))));
        if (setting) {
            const auto value = platform::OptionValue(arguments, i, QLatin1String(setting->option));
            QString error;
            const auto text = SettingText(*setting, value.value_or(QString()), error);
            if (!text)
                return {std::nullopt, error};
            // Settings keep the order they were given in, duplicates included.
            parsed.settings.push_back({setting->key, *text});
            continue;
        }
        // Any other argument, including one without a leading dash, makes the whole parse fail.
        return {std::nullopt, QStringLiteral("unknown argument: ") + argument};
    }
    // --write-settings with nothing to write is an error, unless --help was also given.
    if (parsed.writeSettingsOnly && parsed.settings.empty() && !parsed.help)
        return {std::nullopt, QStringLiteral("--write-settings needs a setting to write")};
    return {parsed, {}};
}

QString ClientUsage() {
    QString usage = QStringLiteral(
        "Usage: vinylo_client [--config-dir DIR] [SETTING...] [--write-settings] [--help]\n"
        "\n"
        "Vinylo's client: the chat room of a song-request server, song search and\n"
        "song requests.\n"
        "\n");
    usage += UsageLine(QStringLiteral("--config-dir DIR"),
                       QStringLiteral("keep the settings (e.ini) and the requested songs\n"
                                      "(gq.ini) in DIR, created when first written.\n"
                                      "Without it: the program's own folder when it holds\n"
                                      "an e.ini, otherwise $XDG_CONFIG_HOME/vinylo\n"
                                      "(~/.config/vinylo)"));
    usage += UsageLine(QStringLiteral("-h, --help"), QStringLiteral("show this text"));
    usage += QStringLiteral(
        "\n"
        "Settings, written into e.ini before the window opens; the others stay as\n"
        "they are:\n");
    usage += UsageLine(kServerOption + QStringLiteral(" IP:PORT"),
                       QStringLiteral("the server's IPv4 address and port; the\n"
                                      "catalogue's default avatar follows the\n"
                                      "address unless another avatar was chosen"));
    // The rows appear in the order Settings() returns them. Rows with no option have no
    // command-line form and are left out.
    for (const SettingsFile::Setting& setting : SettingsFile::Settings()) {
        if (!setting.option)
            continue;
        usage += UsageLine(QLatin1String(setting.option) + QLatin1Char(' ') +
                               QLatin1String(setting.optionValueName),
                           QString::fromUtf8(setting.optionHelp));
    }
    usage += UsageLine(kWriteSettingsOption,
                       QStringLiteral("write the settings given and end, without a window"));
    usage += QStringLiteral(
        "\n"
        "Without a display (no DISPLAY or WAYLAND_DISPLAY, and no QT_QPA_PLATFORM)\n"
        "the client runs on Qt's offscreen platform, unseen.\n");
    return usage;
}

}  // namespace vinylo::client
