#pragma once

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vinylo::testing {

// An X display of a test's own (Xvfb on a free number, no compositing
// manager, no window manager) and xdotool to drive it.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether Xvfb and xdotool are installed.
    static bool Available();

    // Starts Xvfb with a screen of `screen` ("1024x768x24") and `extra`
    // arguments; true once the display answers. It never resets when its
    // last client leaves (a reset drops connections still waiting to be
    // taken).
    bool Start(const QString& screen, const QStringList& extra = {});
    QString name() const { return name_; }  // ":N"

    // The environment of a program on this display: the xcb platform, no
    // session bus, and the configuration of `configHome` rather than the
    // machine's.
    QProcessEnvironment Environment(const QString& configHome) const;

    // One xdotool command and its output (empty when it did not finish).
    QString XdoTool(const QStringList& arguments) const;
    // A left click at `at` in `window` (an X window id).
    void Click(const QString& window, QPoint at) const;

    // Whether import (ImageMagick) is there to read the screen's pixels.
    static bool CanReadPixels();
    // One pixel of `window` as the screen shows it; invalid when it cannot be read.
    QColor PixelAt(const QString& window, QPoint at) const;

private:
    // `program` on this display and its standard output (empty when it did
    // not finish).
    QByteArray Run(const char* program, const QStringList& arguments) const;

    QProcess server_;
    QString name_;
};

}  // namespace vinylo::testing
