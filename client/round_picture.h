#pragma once

#include <QByteArray>
#include <QImage>

namespace vinylo::client {

// The own avatar is shown as a circle: of a picture w x h, with s the
// smaller side, the top-left s x s square cut to the circle that fills it.
// Nothing is scaled or centred; the corners are transparent and the edge is
// not smoothed.

// The circle of `image`; a null image for a null one.
QImage RoundImage(const QImage& image);

// The same from picture file bytes (BMP, GIF, JPEG or PNG) to PNG bytes.
// Bytes that do not decode, or a picture past the decoder's memory limit,
// give empty bytes: no picture. Safe on any thread.
QByteArray RoundPicture(const QByteArray& picture);

// PNG bytes of an image; empty for a null one.
QByteArray PngBytes(const QImage& image);

}  // namespace vinylo::client
