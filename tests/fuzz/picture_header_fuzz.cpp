// The checks an uploaded picture meets before a pixel of it is decoded, on any
// bytes: the walk of a JPEG's markers, the sizes in PNG, GIF and BMP headers.
// Nothing reads past its input; a picture judged fine has a size, fits the
// pixel bound and has a decoding cost to hold in the gate.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/image_check.h"

using vinylo::catalog::ImageCheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ImageCheck::Facts facts = ImageCheck::Inspect(bytes);
    if (facts.verdict == ImageCheck::Verdict::Fine) {
        const int64_t pixels = int64_t{facts.width} * facts.height;
        if (facts.width <= 0 || facts.height <= 0 || pixels * 4 > ImageCheck::kMaxDecodedBytes ||
            facts.cost < pixels * 4 ||
            std::string_view(facts.contentType) != ImageCheck::ContentType(bytes) ||
            facts.scans > ImageCheck::kMaxScans)
            std::abort();
    }
    return 0;
}
