#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vinylo::testing {

// A D-Bus session bus of the test's own: a dbus-daemon started with a minimal
// configuration (no activatable services) that ends with this object. Tests
// connect to it by address and never see the machine's session bus.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False when dbus-daemon is not installed or did not start; why in error().
    bool IsRunning() const { return !address_.isEmpty(); }
    const QString& error() const { return error_; }
    // The address to pass to QDBusConnection::connectToBus.
    const QString& address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
};

}  // namespace vinylo::testing
