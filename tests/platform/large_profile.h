#pragma once

#include <QString>

#include "platform/ini_profile.h"

namespace vinylo::testing {

// Some megabytes of keys over a profile: a save long enough to be caught
// halfway.
inline platform::IniProfile WithLargeContent(platform::IniProfile profile) {
    const QString value(400, QLatin1Char('v'));
    for (int section = 0; section < 2000; ++section) {
        for (int key = 0; key < 10; ++key)
            profile.WriteString(QString::number(section), QString::number(key), value);
    }
    return profile;
}

}  // namespace vinylo::testing
