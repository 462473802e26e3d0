/*
 * Turns bytes into a square grid of QR modules with libqrencode, then paints that grid into a
 * grayscale image inside a white margin. Encode fills size_ and the row-major modules_ vector,
 * which Dark and ToImage then read.
 */
#include "ui/qr_code.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace vinylo::ui {

QrCode QrCode::Encode(const QByteArray& text) {
    QrCode code;
    if (text.isEmpty())
        return code;
    // The unique_ptr frees the libqrencode result on every return path; version 0 lets the library
    // choose the smallest symbol that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> encoded(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    // A null result, such as text too long for any version, leaves the code empty.
    if (!encoded)
        return code;
    code.size_ = encoded->width;
    code.modules_.resize(static_cast<size_t>(code.size_) * static_cast<size_t>(code.size_));
    // Bit 0 of each libqrencode byte marks a dark module; the other bits are dropped. Rows follow
    // one another, so module (x, y) sits at y * size + x.
    for (size_t i = 0; i < code.modules_.size(); ++i)
        code.modules_[i] = (encoded->data[i] & 1) != 0;
    return code;
}

QImage QrCode::ToImage(int scale) const {
    if (isEmpty() || scale < 1)
        return {};
    // For example, a 21-module code at scale 4 gives (21 + 2 * 4) * 4 = 116 pixels a side.
    const int side = (size_ + 2 * kQuietZone) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < size_; ++y) {
        for (int x = 0; x < size_; ++x) {
            if (Dark(x, y))
                painter.fillRect((x + kQuietZone) * scale, (y + kQuietZone) * scale, scale, scale,
                                 Qt::black);
        }
    }
    return image;
}

}  // namespace vinylo::ui
