#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/program_arguments.h"

namespace vinylo::client {

struct ClientArguments {
    bool help = false;
    // --config-dir DIR: where e.ini and gq.ini are; empty: not given.
    QString configDir;
};

using ParsedClientArguments = platform::ParsedArguments<ClientArguments>;

// `arguments` as the program got them, the program's name first.
ParsedClientArguments ParseClientArguments(const QStringList& arguments);

// What --help prints.
QString ClientUsage();

}  // namespace vinylo::client
