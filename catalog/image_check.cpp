#include "catalog/image_check.h"

#include <semaphore>

#include "platform/image_from_bytes.h"

namespace vinylo::catalog {

platform::DecodedImage ImageCheck::Decode(const QByteArray& bytes) {
    static std::counting_semaphore<kConcurrentDecodes> gate(kConcurrentDecodes);
    gate.acquire();
    platform::DecodedImage image = platform::ImageFromBytes(bytes);
    gate.release();
    return image;
}

const char* ImageCheck::ContentType(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "image/jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "image/gif";
    if (bytes.startsWith("BM"))
        return "image/bmp";
    return "";
}

}  // namespace vinylo::catalog
