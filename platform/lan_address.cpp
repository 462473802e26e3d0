/*
 * Checks an interface's flags before its addresses, so no address of an interface that is up but
 * not running is chosen. On a machine with several usable addresses, the winner is simply the
 * first in the order QNetworkInterface lists them.
 */
#include "platform/lan_address.h"

#include <QNetworkInterface>

namespace vinylo::platform {

QString LanAddress() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
                !address.isLinkLocal())
                return address.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

}  // namespace vinylo::platform
