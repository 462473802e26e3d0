#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "client/settings_file.h"
#include "platform/program_arguments.h"

namespace vinylo::client {

struct ClientArguments {
    bool help = false;
    // --config-dir DIR: where e.ini and gq.ini are; empty: not given.
    QString configDir;
    // The settings given (--server, and the options of SettingsFile's rows),
    // in the order given: written into e.ini before the window opens.
    std::vector<SettingsFile::Given> settings;
    // --write-settings: write them and end, without a window.
    bool writeSettingsOnly = false;
};

using ParsedClientArguments = platform::ParsedArguments<ClientArguments>;

// `arguments` as the program got them, the program's name first.
ParsedClientArguments ParseClientArguments(const QStringList& arguments);

// What --help prints.
QString ClientUsage();

}  // namespace vinylo::client
