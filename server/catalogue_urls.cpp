#include "server/catalogue_urls.h"

#include "platform/gbk_text.h"
#include "platform/lan_address.h"

namespace vinylo::server {

QString CatalogueUrls::Default() {
    return QStringLiteral("http://%1:8080").arg(platform::LanAddress());
}

std::string CatalogueUrls::Picture(const QString& base, std::string_view path) {
    QString trimmed = base;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return platform::ToGbk(trimmed) + std::string(path);
}

}  // namespace vinylo::server
