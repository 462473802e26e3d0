// Saves a large profile over the file named by its argument again and again
// until it is killed: the other side of the interrupted-save test.
#include <QString>

#include "platform/ini_profile.h"
#include "tests/platform/large_profile.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const vinylo::platform::IniProfile profile =
        vinylo::testing::WithLargeContent(vinylo::platform::IniProfile::Load(path));
    for (;;) {
        if (!profile.Save(path))
            return 1;
    }
}
