#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

// What the three programs' command lines have in common: "--name VALUE" or
// "--name=VALUE", "-h"/"--help", port numbers, and the usage or the error
// printed before anything starts.
namespace vinylo::platform {

// A command line as a program read it.
template <typename Arguments>
struct ParsedArguments {
    std::optional<Arguments> arguments;  // unset: `error` says why
    QString error;
};

// The command line as Qt strings (the bytes in the locale's encoding).
QStringList ArgumentList(int argc, char** argv);

// "--help" or "-h".
bool IsHelpOption(const QString& argument);

// The value of "--name VALUE" or "--name=VALUE" at arguments[i] (i moves past
// it); unset when arguments[i] is another argument. A missing value reads as
// an empty one.
std::optional<QString> OptionValue(const QStringList& arguments, qsizetype& i, QLatin1String name);

// A decimal port number, 0 to 65535; unset for anything else.
std::optional<quint16> PortNumber(const QString& text);

// Where a program stops before it starts: on a parse error, "<program>:
// <error>", a blank line and the usage on stderr, exit code 2; on --help the
// usage on stdout, code 0. Unset when the program goes on. `Arguments` has
// a `help` flag.
template <typename Arguments>
std::optional<int> UsageExit(const char* program, const ParsedArguments<Arguments>& parsed,
                             const QString& usage) {
    if (!parsed.arguments) {
        std::fprintf(stderr, "%s: %s\n\n%s", program, qPrintable(parsed.error), qPrintable(usage));
        return 2;
    }
    if (parsed.arguments->help) {
        std::fputs(qPrintable(usage), stdout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace vinylo::platform
