#include "client/catalog_address.h"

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

QString CatalogUrl(const QString& base, std::string_view path) {
    return QString::fromStdString(api::UrlOf(base.toStdString(), path));
}

}  // namespace vinylo::client
