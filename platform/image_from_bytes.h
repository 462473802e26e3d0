#pragma once

#include <QByteArray>
#include <QSize>
#include <cstddef>

#include "platform/decoded_image.h"

namespace vinylo::platform {

// The decoded pixels of one picture may take at most this much memory: a
// 12-megapixel photo fits, a crafted header that claims a gigapixel does not.
inline constexpr size_t kMaxDecodedImageBytes = 64u << 20;

// Decodes a BMP, GIF (first frame), JPEG or PNG picture. Fewer than 5 bytes,
// another format, a picture larger than the limit above, or bytes that do not
// decode give an empty image. Safe on any thread.
DecodedImage ImageFromBytes(const QByteArray& bytes);

// A picture shown shrunk into a box of a few hundred pixels needs no more
// than a 4K screen's worth of them: a PNG, GIF or BMP picture that is larger
// (its decoder would have to produce every pixel) is refused on its header,
// before decoding, when shown in a box. JPEG pictures decode straight at a
// fraction of their size, so only the memory limit above holds for them.
inline constexpr long long kMaxBoxedPicturePixels = 3840LL * 2160;

// The same, shrunk on the way (keeping its proportions, never enlarged) to
// fit within `box` when it is larger: a photo meant for a small bubble never
// takes its full size in memory. JPEG pictures are decoded at the smaller
// size directly. An empty box keeps the full size (and only the memory
// limit holds).
DecodedImage ImageFromBytes(const QByteArray& bytes, QSize box);

}  // namespace vinylo::platform
