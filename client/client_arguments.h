#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vinylo::client {

struct ClientArguments {
    bool help = false;
    // --config-dir DIR: where e.ini and gq.ini are; empty: not given.
    QString configDir;
};

struct ParsedClientArguments {
    std::optional<ClientArguments> arguments;  // unset: `error` says why
    QString error;
};

// `arguments` as the program got them, the program's name first.
ParsedClientArguments ParseClientArguments(const QStringList& arguments);

// What --help prints.
QString ClientUsage();

}  // namespace vinylo::client
