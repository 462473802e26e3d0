// Makes the sample music library once:
//   vinylo_sample_library FOLDER
// A folder that already holds it is left as it is.
#include <QGuiApplication>
#include <cstdio>

#include "tools/jukebox/sample_library.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs("Usage: vinylo_sample_library FOLDER\n", stderr);
        return 2;
    }
    // The covers are drawn with text: fonts need a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    using vinylo::jukebox::SampleLibrary;
    const SampleLibrary::Result result = SampleLibrary::Make(folder);
    switch (result.outcome) {
        case SampleLibrary::Outcome::Made:
            std::printf("made the sample library in %s (%zu songs)\n", qPrintable(folder),
                        SampleLibrary::Songs().size());
            return 0;
        case SampleLibrary::Outcome::AlreadyThere:
            std::printf("the sample library is in %s\n", qPrintable(folder));
            return 0;
        case SampleLibrary::Outcome::Failed:
            break;
    }
    std::fprintf(stderr, "vinylo_sample_library: %s\n", qPrintable(result.error));
    return 1;
}
