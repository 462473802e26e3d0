/*
 * Shared pieces of the programs' command-line parsing: argv as Qt strings, the help switch, an
 * option's value in either spelling, and port numbers.
 */
#include "platform/program_arguments.h"

namespace vinylo::platform {

QStringList ArgumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

bool IsHelpOption(const QString& argument) {
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

// Example with name "--port": "--port=80" gives "80"; "--port 80" gives "80" and moves i onto it;
// "--portx" gives unset; a trailing "--port" gives "" and leaves i unchanged.
std::optional<QString> OptionValue(const QStringList& arguments, qsizetype& i, QLatin1String name) {
    const QString& argument = arguments[i];
    if (argument == name)
        return i + 1 < arguments.size() ? arguments[++i] : QString();
    if (argument.startsWith(name) && argument.mid(name.size()).startsWith(QLatin1Char('=')))
        return argument.mid(name.size() + 1);
    return std::nullopt;
}

// "65536" parses but is refused by the bound; text that is not a decimal number fails ok.
std::optional<quint16> PortNumber(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

}  // namespace vinylo::platform
