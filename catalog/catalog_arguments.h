#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/program_arguments.h"
#include "protocol/catalog_api.h"

namespace vinylo::catalog {

struct CatalogArguments {
    QString library;  // the music folder (required)
    quint16 port = protocol::catalog_api::kDefaultPort;
    QString address = QStringLiteral("0.0.0.0");
    // Uploaded pictures live here, in "pictures/". Empty: the user's data folder.
    QString dataDir;
    int pictureCapMiB = 256;
    // "http://host:port" for the URLs in answers; empty: from each request's Host.
    QString publicUrl;
    // "ws://host:port/" of the web room, for the page; empty: port 8081 on the
    // host the page was asked for.
    QString roomUrl;
    bool help = false;
};

using ParsedCatalogArguments = platform::ParsedArguments<CatalogArguments>;

// `arguments` as the program got them, the program's name first.
ParsedCatalogArguments ParseCatalogArguments(const QStringList& arguments);

// What --help prints.
QString CatalogUsage();

}  // namespace vinylo::catalog
