// The catalogue's picture checks on any bytes, as an upload or a cover in a
// song file meets them. A picture decodes only when its first bytes name one
// of the four formats, and only within the pixel limit. What the picture store
// keeps of an upload is a clean PNG or JPEG (a JPEG only for a JPEG upload),
// named for its format, no larger than the upload's picture, and it decodes
// again; a picture the store cannot keep is refused as too large, never as a
// failure of the store; anything that does not decode is refused as no
// picture.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QTemporaryDir>

#include "catalog/image_check.h"
#include "catalog/picture_store.h"
#include "platform/image_from_bytes.h"
#include "tests/fuzz/fuzz_check.h"

using vinylo::catalog::ImageCheck;
using vinylo::catalog::PictureStore;
using vinylo::fuzz::Check;

namespace {

struct Store {
    Store() { pictures = std::make_unique<PictureStore>(folder.path(), 4 << 20); }
    QTemporaryDir folder;
    std::unique_ptr<PictureStore> pictures;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vinylo::fuzz::EnsureApplication();  // Qt's image format plugins are found through it
    static Store* store = new Store;    // lives as long as the process
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const std::string_view type = ImageCheck::ContentType(bytes);
    const QImage image = ImageCheck::Decode(bytes).image();
    if (!image.isNull()) {
        Check(!type.empty(), "a picture decoded from bytes of no picture format");
        Check(static_cast<uint64_t>(image.width()) * static_cast<uint64_t>(image.height()) * 4 <=
                  vinylo::platform::kMaxDecodedImageBytes,
              "a picture past the pixel limit");
    }

    const PictureStore::Result stored = store->pictures->Store(bytes);
    // The store judges a header before it decodes: what is too large or too
    // costly is refused as such, whether or not it would have decoded.
    const bool refusedByItsHeader = stored.outcome == PictureStore::Outcome::TooLarge ||
                                    stored.outcome == PictureStore::Outcome::TooCostly;
    if (image.isNull()) {
        Check(stored.outcome == PictureStore::Outcome::NotAPicture || refusedByItsHeader,
              "no picture, yet not refused");
        return 0;
    }
    if (refusedByItsHeader)
        return 0;  // too large to store whole, for an encoder, or to decode cheaply
    Check(stored.outcome == PictureStore::Outcome::Stored, "a picture that was not stored");
    Check(PictureStore::IsStoredName(stored.fileName), "a stored name the store would not serve");
    const QByteArray kept = store->pictures->Read(stored.fileName);
    const bool jpeg = stored.fileName.ends_with(".jpg");
    Check(jpeg == (type == "image/jpeg"), "a JPEG kept for no JPEG, or none for one");
    Check(std::string_view(ImageCheck::ContentType(kept)) == (jpeg ? "image/jpeg" : "image/png"),
          "the kept bytes are not of the format the name says");
    const QImage again = ImageCheck::Decode(kept).image();
    Check(!again.isNull() && again.width() <= image.width() && again.height() <= image.height(),
          "the kept picture does not decode to at most the upload's size");
    return 0;
}
