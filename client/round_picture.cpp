#include "client/round_picture.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/image_from_bytes.h"

namespace vinylo::client {

QImage RoundImage(const QImage& image) {
    if (image.isNull())
        return {};
    const int side = std::min(image.width(), image.height());
    const QImage square = image.copy(0, 0, side, side).convertToFormat(QImage::Format_ARGB32);
    QImage round(side, side, QImage::Format_ARGB32);
    round.fill(Qt::transparent);
    // A pixel belongs to the circle when its centre does; no smoothing, so
    // each pixel is the picture's own or fully transparent. Worked out here
    // rather than by the painter, whose aliased fill leans half a pixel down.
    const double radius = side / 2.0;
    for (int y = 0; y < side; ++y) {
        const double dy = y + 0.5 - radius;
        const double halfWidth = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int first = std::max(0, static_cast<int>(std::ceil(radius - halfWidth - 0.5)));
        const int last = std::min(side - 1, static_cast<int>(std::floor(radius + halfWidth - 0.5)));
        if (last < first)
            continue;
        std::memcpy(round.scanLine(y) + first * 4, square.constScanLine(y) + first * 4,
                    static_cast<size_t>(last - first + 1) * 4);
    }
    return round;
}

QByteArray RoundPicture(const QByteArray& picture) {
    return PngBytes(RoundImage(platform::ImageFromBytes(picture).image()));
}

QByteArray PngBytes(const QImage& image) {
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

}  // namespace vinylo::client
