#include "server/catalogue_urls.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include "platform/gbk_text.h"

namespace vinylo::server {

QString CatalogueUrls::Default() {
    QString host = QStringLiteral("127.0.0.1");
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            host = address.toString();
            break;
        }
    }
    return QStringLiteral("http://%1:8080").arg(host);
}

std::string CatalogueUrls::Picture(const QString& base, std::string_view path) {
    QString trimmed = base;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return platform::ToGbk(trimmed) + std::string(path);
}

}  // namespace vinylo::server
