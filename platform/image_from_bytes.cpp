#include "platform/image_from_bytes.h"

#include <QBuffer>
#include <QImageReader>

namespace vinylo::platform {
namespace {

bool IsAllowedFormat(const QByteArray& format) {
    return format == "png" || format == "jpeg" || format == "gif" || format == "bmp";
}

}  // namespace

DecodedImage ImageFromBytes(const QByteArray& bytes) {
    return ImageFromBytes(bytes, QSize());
}

DecodedImage ImageFromBytes(const QByteArray& bytes, QSize box) {
    if (bytes.size() < 5)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Only the four picture formats of the chat: the other decoders Qt may
    // have (SVG, XPM, ...) are not exposed to bytes from the network.
    if (!IsAllowedFormat(reader.format()))
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    const auto pixels = static_cast<unsigned long long>(size.width()) *
                        static_cast<unsigned long long>(size.height());
    if (pixels * 4 > kMaxDecodedImageBytes)
        return {};
    if (!box.isEmpty() && reader.format() != "jpeg" && pixels > kMaxBoxedPicturePixels)
        return {};
    const bool shrink =
        !box.isEmpty() && (size.width() > box.width() || size.height() > box.height());
    const QSize fitted =
        shrink ? size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)) : size;
    // The JPEG decoder can skip the pixels it would throw away.
    if (shrink && reader.format() == "jpeg")
        reader.setScaledSize(fitted);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (image.size() != fitted)
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return DecodedImage(std::move(image));
}

}  // namespace vinylo::platform
