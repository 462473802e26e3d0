#pragma once

#include <QByteArray>

#include "platform/decoded_image.h"

namespace vinylo::catalog {

// Decodes pictures that come from outside (uploads, covers in song files),
// a couple at a time: each decode may take up to the platform's pixel limit in
// memory, and a burst of requests must not multiply that.
class ImageCheck {
public:
    static constexpr int kConcurrentDecodes = 2;

    // PNG, JPEG, GIF (first frame) or BMP within the platform's limits; empty
    // for anything else.
    static platform::DecodedImage Decode(const QByteArray& bytes);

    // "image/png", "image/jpeg", "image/gif", "image/bmp" from the bytes' first
    // bytes; empty for anything else.
    static const char* ContentType(const QByteArray& bytes);
};

}  // namespace vinylo::catalog
