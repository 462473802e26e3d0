/*
 * Parses the catalogue program's command line into CatalogArguments and supplies the --help text.
 * Each recognised option is checked where it is read. The first bad or unknown argument stops
 * parsing with a message, and a repeated option keeps its last value. After the loop only
 * --library is demanded, and not when help was asked for.
 */
#include "catalog/catalog_arguments.h"

#include "catalog/catalog_urls.h"
#include "platform/program_arguments.h"
#include "protocol/catalog_api.h"

namespace vinylo::catalog {
using platform::OptionValue;

ParsedCatalogArguments ParseCatalogArguments(const QStringList& arguments) {
    CatalogArguments parsed;
    // Every failure returns no arguments, only a one-line reason for the caller to print.
    auto fail = [](const QString& why) { return ParsedCatalogArguments{std::nullopt, why}; };
    // Starts at 1 to skip the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (platform::IsHelpOption(argument)) {
            // Help does not end parsing, so an unknown argument after -h still fails.
            parsed.help = true;
        } else if (const auto library = OptionValue(arguments, i, QLatin1String("--library"))) {
            // An empty value is refused here, before any folder is looked at.
            if (library->isEmpty())
                return fail(QStringLiteral("--library needs a folder"));
            parsed.library = *library;
        } else if (const auto port = OptionValue(arguments, i, QLatin1String("--port"))) {
            // PortNumber accepts 0 to 65535; 0 is kept and means any free port when the server
            // binds.
            const std::optional<quint16> value = platform::PortNumber(*port);
            if (!value)
                return fail(QStringLiteral("not a port number (0 to 65535): ") + *port);
            parsed.port = *value;
        } else if (const auto address = OptionValue(arguments, i, QLatin1String("--address"))) {
            if (address->isEmpty())
                return fail(QStringLiteral("--address needs an address, e.g. 0.0.0.0"));
            parsed.address = *address;
        } else if (const auto data = OptionValue(arguments, i, QLatin1String("--data-dir"))) {
            if (data->isEmpty())
                return fail(QStringLiteral("--data-dir needs a folder"));
            parsed.dataDir = *data;
        } else if (const auto cap = OptionValue(arguments, i, QLatin1String("--picture-cap-mb"))) {
            bool ok = false;
            const int value = cap->toInt(&ok, 10);
            // Accepts 16 to 1048576 MiB, read in base 10, so "8", "1e3" or "0x40" all fail.
            if (!ok || value < 16 || value > 1 << 20)
                return fail(QStringLiteral("--picture-cap-mb needs a number of MiB, at least 16"));
            parsed.pictureCapMiB = value;
        } else if (const auto url = OptionValue(arguments, i, QLatin1String("--public-url"))) {
            // An empty result from the normaliser means the URL was not usable; the normalised
            // form, not the typed one, is what gets stored.
            const std::string base = CatalogUrls::NormalisedBase(url->toStdString());
            if (base.empty())
                return fail(
                    QStringLiteral("--public-url needs http://HOST[:PORT], e.g. "
                                   "http://192.168.1.20:8080"));
            parsed.publicUrl = QString::fromStdString(base);
        } else if (const auto room = OptionValue(arguments, i, QLatin1String("--room"))) {
            // Likewise for the room: only the normalised ws URL is kept.
            const std::string roomUrl = CatalogUrls::NormalisedRoomUrl(room->toStdString());
            if (roomUrl.empty())
                return fail(
                    QStringLiteral("--room needs ws://HOST:PORT, e.g. ws://192.168.1.20:8081"));
            parsed.roomUrl = QString::fromStdString(roomUrl);
        } else {
            // Anything not matched above, a stray value included, ends parsing with this message.
            return fail(QStringLiteral("unknown argument: ") + argument);
        }
    }
    // Checked after the loop, so --library may appear anywhere among the arguments; with --help
    // set it may be left out.
    if (!parsed.help && parsed.library.isEmpty())
        return fail(QStringLiteral("--library is required"));
    return {parsed, {}};
}

// %1 is filled with the protocol's default port, so the text always follows that constant.
QString CatalogUsage() {
    return QStringLiteral(
               "Usage: vinylo_catalog --library DIR [--port N] [--data-dir DIR] [--public-url "
               "URL]\n"
               "                      [--address ADDR] [--picture-cap-mb N] [--room URL]\n"
               "\n"
               "The LAN's own music catalogue for Vinylo: answers the clients' song search\n"
               "from a music folder, serves the songs (with seeking), their covers, the\n"
               "emoticons and avatars, and keeps the pictures people share in the chat.\n"
               "At / it serves the web room's page: guests open it on a phone.\n"
               "\n"
               "  --library DIR      the music folder (searched by title, singer and pinyin;\n"
               "                     rescanned when it changes and on SIGHUP)\n"
               "  --port N           HTTP port (default %1; 0 picks a free port)\n"
               "  --address ADDR     address to listen on (default 0.0.0.0, every IPv4 address)\n"
               "  --data-dir DIR     where uploaded pictures are kept (default: the user's data\n"
               "                     folder, vinylo_catalog)\n"
               "  --picture-cap-mb N total size of the kept pictures; the oldest go first\n"
               "                     (default 256)\n"
               "  --public-url URL   http://HOST[:PORT] the clients and the server reach this\n"
               "                     catalogue at, for the URLs in answers (default: the Host\n"
               "                     each request was sent to)\n"
               "  --room URL         ws://HOST:PORT of vinylo_server's web room, for the page\n"
               "                     (default: port 8081 on the host the page was asked for)\n"
               "  -h, --help         show this text\n")
        .arg(protocol::catalog_api::kDefaultPort);
}

}  // namespace vinylo::catalog
