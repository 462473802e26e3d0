/*
 * Decides whether a handshake's Origin header may open the web room. Allows parses the origin
 * strictly and accepts an exact match of the catalogue's scheme, host and port. Otherwise it hands
 * the host to IsThisMachine, which matches localhost, the machine's name, loopback and the
 * machine's current addresses.
 */
#include "server/web/origin_check.h"

#include <QNetworkInterface>
#include <QSysInfo>

namespace vinylo::server::web {
namespace {

int PortOf(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool IsWebScheme(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

}  // namespace

OriginCheck::OriginCheck(const QString& catalogUrl, LocalAddresses localAddresses)
    : catalog_(catalogUrl, QUrl::StrictMode), localAddresses_(std::move(localAddresses)) {
    // An empty function falls back to asking the system at every check.
    if (!localAddresses_)
        localAddresses_ = [] { return QNetworkInterface::allAddresses(); };
}

bool OriginCheck::Allows(const QString& origin) const {
    // Only an absent Origin passes here; "null" is not empty and fails below because it has no web
    // scheme.
    if (origin.isEmpty())
        return true;
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || !IsWebScheme(url) || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    // An invalid or non-web catalogue URL never matches, which leaves only this machine's own
    // hosts.
    if (catalog_.isValid() && IsWebScheme(catalog_) && url.scheme() == catalog_.scheme() &&
        host == catalog_.host().toLower() && PortOf(url) == PortOf(catalog_)) {
        return true;
    }
    return IsThisMachine(host);
}

bool OriginCheck::IsThisMachine(const QString& host) const {
    if (host == QLatin1String("localhost"))
        return true;
    const QString name = QSysInfo::machineHostName().toLower();
    if (!name.isEmpty() && (host == name || host == name + QLatin1String(".local")))
        return true;
    QHostAddress address;
    // A host that is neither a known name nor a literal address is refused; no name lookup is
    // done.
    if (!address.setAddress(host))
        return false;
    if (address.isLoopback())
        return true;
    const QList<QHostAddress> own = localAddresses_();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& local) {
        // TolerantConversion lets an IPv4 address match its IPv4-mapped IPv6 form.
        return local.isEqual(address, QHostAddress::TolerantConversion);
    });
}

}  // namespace vinylo::server::web
