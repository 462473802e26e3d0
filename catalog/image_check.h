#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>

#include "platform/decoded_image.h"

namespace vinylo::catalog {

// Pictures that come from outside (uploads, covers in song files) are judged
// by their headers before a pixel is decoded, and decoded under one gate.
//
// Inspect reads the size from the header and, for a JPEG, walks its markers
// and counts the scans: a progressive JPEG decodes every scan over the whole
// picture, so a small file of thousands of scans would cost seconds of work.
// What is too large, too dear or malformed is refused there.
//
// The gate bounds the memory of all decoding and encoding together: each
// picture holds its estimated share (its pixels, and a progressive JPEG's
// coefficients) from the start of its decode to the end of its encode, and
// waits, first come first served, until the share is free.
class ImageCheck {
public:
    static constexpr int64_t kMaxDecodedBytes = 64 << 20;  // 16 megapixels at 4 bytes
    static constexpr int kMaxScans = 32;  // a camera's progressive JPEG has about ten
    static constexpr int64_t kGateBytes = 160 << 20;

    enum class Verdict { Fine, NotAPicture, TooLarge, TooCostly };

    struct Facts {
        Verdict verdict = Verdict::NotAPicture;
        const char* contentType = "";  // "image/png", "image/jpeg", "image/gif", "image/bmp"
        int width = 0;
        int height = 0;
        int scans = 0;     // JPEG only
        int64_t cost = 0;  // bytes its decode may take
    };

    static Facts Inspect(const QByteArray& bytes);

    // A share of the gate, held while it lives.
    class Ticket {
    public:
        explicit Ticket(int64_t cost);
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        int64_t cost_;
    };

    // The picture's pixels alone, turned upright as it says and in sRGB: no
    // texts, comments, colour profile or other metadata come along. PNG
    // ancillary chunks are dropped before the decoder sees them. `facts` from
    // Inspect, Fine; call it holding a Ticket. Null when it does not decode.
    static QImage DecodePixels(const QByteArray& bytes, const Facts& facts);

    // Inspect, the gate and DecodePixels in one; empty for anything refused.
    static platform::DecodedImage Decode(const QByteArray& bytes);

    // "image/png", "image/jpeg", "image/gif", "image/bmp" from the bytes' first
    // bytes; empty for anything else.
    static const char* ContentType(const QByteArray& bytes);
};

}  // namespace vinylo::catalog
