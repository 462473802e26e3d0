/*
 * Starts a dbus-daemon of its own, using a configuration file written into a temporary folder, and
 * keeps the bus address it prints. Any failing step sets error_ and returns instead of throwing,
 * so IsRunning reports the outcome. The destructor stops the daemon if it is still running.
 */
#include "tests/support/private_session_bus.h"

#include <QFile>
#include <QStandardPaths>

namespace vinylo::testing {
namespace {

// Bounds both the wait for the address and each wait for the daemon to exit.
constexpr int kStartTimeoutMs = 10000;

// A session-type bus on a unix socket in socketDir with EXTERNAL authentication, whose policy lets
// any connection own any name, send anywhere and eavesdrop.
QByteArray Configuration(const QString& socketDir) {
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=") +
           socketDir.toUtf8() +
           QByteArrayLiteral(
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(Configuration(dir_.path())) < 0) {
        error_ = QStringLiteral("cannot write ") + config;
        return;
    }
    file.close();
    daemon_.setProgram(program);
    // --nofork keeps the daemon the child process that QProcess can stop, and --print-address=1
    // sends the address to standard output.
    daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon_.start();
    // The daemon prints its address once it listens.
    QByteArray line;
    // Output may arrive in pieces, so it is gathered until a newline; a timeout with nothing more
    // to read ends the loop with whatever has arrived.
    while (!line.endsWith('\n') && daemon_.waitForReadyRead(kStartTimeoutMs)) {
        line += daemon_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(line.trimmed());
    if (address_.isEmpty()) {
        // Its complaints are kept for this case only: a running daemon also
        // warns about limits it may not raise, which is no news to a test.
        error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString() +
                 QLatin1Char(' ') + QString::fromUtf8(daemon_.readAllStandardError());
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    // This also covers the early returns in the constructor, where the daemon was never started.
    if (daemon_.state() == QProcess::NotRunning) {
        return;
    }
    // Sends SIGTERM first and kills only if the daemon has not exited within the timeout.
    daemon_.terminate();
    if (!daemon_.waitForFinished(kStartTimeoutMs)) {
        daemon_.kill();
        daemon_.waitForFinished(kStartTimeoutMs);
    }
}

}  // namespace vinylo::testing
