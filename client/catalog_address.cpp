/*
 * Builds the catalogue's addresses from the server setting: the setting is trimmed and handed to
 * protocol::catalog_api, with QString converted to and from std::string at that boundary. It also
 * tells whether an address is the default avatar of some numeric host.
 */
#include "client/catalog_address.h"

#include <algorithm>

#include "protocol/catalog_api.h"

namespace vinylo::client {

namespace api = protocol::catalog_api;

QString CatalogBase(const QString& serverIp) {
    return QString::fromStdString(api::BaseUrl(serverIp.trimmed().toStdString()));
}

QString DefaultSearchEndpoint(const QString& serverIp) {
    return CatalogUrl(CatalogBase(serverIp), api::kSearchPath);
}

QString DefaultAvatarUrl(const QString& serverIp) {
    return CatalogUrl(CatalogBase(serverIp), api::kDefaultAvatarPath);
}

bool IsDefaultAvatarUrl(const QString& url) {
    static const QLatin1String kScheme("http://");
    if (!url.startsWith(kScheme))
        return false;
    const QString host = url.mid(kScheme.size()).section(QLatin1Char(':'), 0, 0);
    const bool dotted = !host.isEmpty() && std::all_of(host.begin(), host.end(), [](QChar c) {
        return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
    return dotted && url == DefaultAvatarUrl(host);
}

QString CatalogUrl(const QString& base, std::string_view path) {
    return QString::fromStdString(api::UrlOf(base.toStdString(), path));
}

}  // namespace vinylo::client
