/*
 * Picks the Qt platform before the application object exists. An explicit choice is kept, a
 * display leaves Qt's default, and with no display it sets offscreen and says so on stderr.
 */
#include "platform/window_platform.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>

namespace vinylo::platform {

bool ChooseWindowPlatform(const char* programName) {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) {
        // Any value starting with "offscreen" or "minimal" counts as no visible window.
        return !chosen.startsWith("offscreen") && !chosen.startsWith("minimal");
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return true;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::fprintf(stderr,
                 "%s: no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                 "running on the offscreen platform, without a window\n",
                 programName);
    return false;
}

}  // namespace vinylo::platform
