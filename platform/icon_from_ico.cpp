/*
 * Reads an .ico file from memory with Qt's ICO reader alone and gathers its images, one after
 * another, into a single icon, with caps on the file size, the number of images and their sides.
 */
#include "platform/icon_from_ico.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>

namespace vinylo::platform {
namespace {

// An icon file of 16 entries up to 256 x 256 stays far below a megabyte.
constexpr qsizetype kMaxIconFileBytes = 1 << 20;
constexpr int kMaxEntries = 16;
constexpr int kMaxSide = 256;

}  // namespace

QIcon IconFromIcoFile(const QByteArray& bytes) {
    if (bytes.size() < 6 || bytes.size() > kMaxIconFileBytes) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer, "ico");
    // With autodetection off, no other decoder is tried on the bytes.
    reader.setAutoDetectImageFormat(false);
    QIcon icon;
    for (int entry = 0; entry < kMaxEntries && reader.canRead(); ++entry) {
        const QSize size = reader.size();
        // The size is read before decoding, so an oversized entry is never decoded; the images
        // taken so far are kept.
        if (size.width() > kMaxSide || size.height() > kMaxSide) {
            break;
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace vinylo::platform
