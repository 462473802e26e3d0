#include "client/catalog_address.h"

namespace vinylo::client {

QString CatalogBase(const QString& serverIp) {
    return QStringLiteral("http://%1:%2").arg(serverIp.trimmed()).arg(kCatalogPort);
}

QString DefaultSearchEndpoint(const QString& serverIp) {
    return CatalogBase(serverIp) + QStringLiteral("/music/so/");
}

QString DefaultAvatarUrl(const QString& serverIp) {
    return CatalogBase(serverIp) + QStringLiteral("/avatars/default.png");
}

QString EmoticonHost(const QString& serverIp) {
    return CatalogBase(serverIp);
}

QString PictureUploadUrl(const QString& serverIp) {
    return CatalogBase(serverIp) + QStringLiteral("/pictures/");
}

}  // namespace vinylo::client
