/*
 * Saves the image as a PNG in a temporary folder and runs zbarimg on it. A failed save, a run past
 * 30 s or a nonzero exit all yield an empty string.
 */
#include "tests/support/qr_reader.h"

#include <QProcess>
#include <QTemporaryDir>

namespace vinylo::testing {

QString ReadQrCode(const QImage& image) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    if (!dir.isValid() || !image.save(file, "PNG"))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

}  // namespace vinylo::testing
