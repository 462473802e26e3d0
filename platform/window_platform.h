#pragma once

namespace vinylo::platform {

// Decides the window platform before the application object exists: an
// explicit QT_QPA_PLATFORM is respected; with neither DISPLAY nor
// WAYLAND_DISPLAY the offscreen platform is chosen, and a line on stderr
// says so under `programName`. Returns whether windows will be seen.
bool ChooseWindowPlatform(const char* programName);

}  // namespace vinylo::platform
