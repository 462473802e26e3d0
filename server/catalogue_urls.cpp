/*
 * Derives catalogue addresses: the default base comes from this machine's LAN address, and picture
 * URLs come from the base, converted to GBK, joined with a path.
 */
#include "server/catalogue_urls.h"

#include "platform/gbk_text.h"
#include "platform/lan_address.h"
#include "protocol/catalog_api.h"

namespace vinylo::server {

QString CatalogueUrls::Default() {
    return QString::fromStdString(
        protocol::catalog_api::BaseUrl(platform::LanAddress().toStdString()));
}

std::string CatalogueUrls::Picture(const QString& base, std::string_view path) {
    return protocol::catalog_api::UrlOf(platform::ToGbk(base), path);
}

}  // namespace vinylo::server
