/*
 * Runs a private Xvfb server as a child process and drives it through short-lived xdotool and
 * ImageMagick import processes. Start asks Xvfb with -displayfd 1 to print the display number it
 * chose, builds the display name from it, and waits until xdotool can read the display's geometry.
 * Run, used by XdoTool, PixelAt and Click, sets DISPLAY to that name for each tool; Environment
 * does the same for a program under test. Start must succeed first, since every other method uses
 * the name it sets.
 */
#include "tests/support/virtual_display.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

namespace vinylo::testing {
namespace {

// Bounds each wait: Xvfb's start, each tool, and shutdown.
constexpr int kDeadlineMs = 20000;

// Empty when the program is not on PATH; Available and CanReadPixels test for that.
QString Find(const char* program) {
    return QStandardPaths::findExecutable(QString::fromLatin1(program));
}

}  // namespace

// Terminate first, kill only when Xvfb has not ended within the deadline.
VirtualDisplay::~VirtualDisplay() {
    // Xvfb ends on SIGTERM and takes its lock file and socket with it.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(kDeadlineMs)) {
            server_.kill();
            server_.waitForFinished(kDeadlineMs);
        }
    }
}

bool VirtualDisplay::Available() {
    return !Find("Xvfb").isEmpty() && !Find("xdotool").isEmpty();
}

bool VirtualDisplay::Start(const QString& screen, const QStringList& extra) {
    server_.start(Find("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                            QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                            QStringLiteral("-noreset")} +
                                    extra);
    QByteArray out;
    QDeadlineTimer deadline(kDeadlineMs);
    // Reads until a full line, the deadline, or Xvfb's exit; the 100 ms waits let the exit be
    // noticed soon.
    while (!out.contains('\n') && !deadline.hasExpired() &&
           server_.state() != QProcess::NotRunning) {
        server_.waitForReadyRead(100);
        out += server_.readAllStandardOutput();
    }
    // Empty when Xvfb exited or printed nothing in time; output "7\n" gives the name ":7".
    const QByteArray number = out.trimmed();
    if (number.isEmpty())
        return false;
    name_ = QStringLiteral(":") + QString::fromLatin1(number);
    // The display counts as ready once xdotool prints any geometry for it.
    return QTest::qWaitFor(
        [&] { return !XdoTool({QStringLiteral("getdisplaygeometry")}).isEmpty(); }, kDeadlineMs);
}

QProcessEnvironment VirtualDisplay::Environment(const QString& configHome) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No desktop services: no session bus, no configuration of the machine's.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return environment;
}

QByteArray VirtualDisplay::Run(const char* program, const QStringList& arguments) const {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    tool.setProcessEnvironment(environment);
    tool.start(Find(program), arguments);
    // A tool that hangs is killed and reports empty output.
    if (!tool.waitForFinished(kDeadlineMs)) {
        tool.kill();
        tool.waitForFinished(kDeadlineMs);
        return {};
    }
    return tool.readAllStandardOutput();
}

QString VirtualDisplay::XdoTool(const QStringList& arguments) const {
    return QString::fromUtf8(Run("xdotool", arguments)).trimmed();
}

bool VirtualDisplay::CanReadPixels() {
    return !Find("import").isEmpty();
}

QColor VirtualDisplay::PixelAt(const QString& window, QPoint at) const {
    // rgb:- at depth 8 writes the raw bytes of the 1×1 crop, so a readable pixel is exactly 3
    // bytes; any other size gives an invalid QColor.
    const QByteArray rgb =
        Run("import", {QStringLiteral("-window"), window, QStringLiteral("-crop"),
                       QStringLiteral("1x1+%1+%2").arg(at.x()).arg(at.y()),
                       QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
    if (rgb.size() != 3)
        return {};
    return QColor(quint8(rgb[0]), quint8(rgb[1]), quint8(rgb[2]));
}

void VirtualDisplay::Click(const QString& window, QPoint at) const {
    // One xdotool run chains the move, relative to the window, and a button-1 click.
    XdoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
             QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

}  // namespace vinylo::testing
