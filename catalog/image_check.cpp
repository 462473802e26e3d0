#include "catalog/image_check.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>

namespace vinylo::catalog {
namespace {

using Verdict = ImageCheck::Verdict;
using Facts = ImageCheck::Facts;

uint32_t Big32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Big16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint16_t Little16(const unsigned char* p) {
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}
int32_t Little32(const unsigned char* p) {
    return static_cast<int32_t>(uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 |
                                p[0]);
}

// Judges the size: `bytesPerPixel` as the decoder will hold it, `extra` more
// bytes per pixel that decoding needs on the side.
Facts Sized(const char* type, int64_t width, int64_t height, int64_t bytesPerPixel,
            int64_t extraPerPixel = 0) {
    Facts facts;
    facts.contentType = type;
    if (width <= 0 || height <= 0)
        return facts;
    facts.width = static_cast<int>(std::min<int64_t>(width, INT32_MAX));
    facts.height = static_cast<int>(std::min<int64_t>(height, INT32_MAX));
    // The sides first: a header may claim sides whose product overflows.
    if (width > 65535 || height > 65535) {
        facts.verdict = Verdict::TooLarge;
        return facts;
    }
    const int64_t decoded = width * height * bytesPerPixel;
    if (decoded > ImageCheck::kMaxDecodedBytes) {
        facts.verdict = Verdict::TooLarge;
        return facts;
    }
    facts.cost = decoded + width * height * extraPerPixel;
    facts.verdict = Verdict::Fine;
    return facts;
}

Facts InspectPng(const unsigned char* d, size_t n) {
    // The signature, then IHDR: length 13, "IHDR", width, height, bit depth.
    if (n < 33 || Big32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return {};
    const int64_t bytesPerPixel = d[24] == 16 ? 8 : 4;
    return Sized("image/png", Big32(d + 16), Big32(d + 20), bytesPerPixel);
}

Facts InspectGif(const unsigned char* d, size_t n) {
    if (n < 13)
        return {};
    return Sized("image/gif", Little16(d + 6), Little16(d + 8), 4);
}

Facts InspectBmp(const unsigned char* d, size_t n) {
    if (n < 26)
        return {};
    const int32_t header = Little32(d + 14);
    if (header == 12)
        return Sized("image/bmp", Little16(d + 18), Little16(d + 20), 4);
    if (n < 30 || header < 40)
        return {};
    const int64_t height = Little32(d + 22);
    return Sized("image/bmp", Little32(d + 18), height < 0 ? -height : height, 4);
}

// Walks the markers of a JPEG: one frame (baseline, extended or progressive),
// its size and sampling, and how many scans follow.
Facts InspectJpeg(const unsigned char* d, size_t n) {
    Facts facts;
    int64_t width = 0, height = 0, extraPerPixel = 0;
    bool frame = false;
    int scans = 0;
    size_t i = 2;
    while (i < n) {
        // Markers are 0xFF and a code (fill bytes of 0xFF may come before it).
        const void* ff = std::memchr(d + i, 0xFF, n - i);
        if (!ff)
            break;
        i = static_cast<size_t>(static_cast<const unsigned char*>(ff) - d);
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i >= n)
            break;
        const unsigned char marker = d[i++];
        if (marker == 0xD9)
            break;  // end of image
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 ||
            (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no segment follows these
        if (i + 2 > n || Big16(d + i) < 2 || i + Big16(d + i) > n)
            break;  // cut short: what came before decides
        const unsigned char* segment = d + i + 2;
        const size_t length = Big16(d + i) - 2u;
        i += Big16(d + i);
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Only one frame of a kind the decoder takes (no lossless, no hierarchy).
            const bool supported = marker == 0xC0 || marker == 0xC1 || marker == 0xC2 ||
                                   marker == 0xC9 || marker == 0xCA;
            if (frame || !supported || length < 6)
                return {};
            frame = true;
            height = Big16(segment + 1);
            width = Big16(segment + 3);
            const int components = segment[5];
            if (height == 0 || components < 1 || components > 4 ||
                length < 6 + 3 * static_cast<size_t>(components))
                return {};
            if (marker == 0xC2 || marker == 0xCA) {
                // A progressive decoder keeps every coefficient of the picture
                // (two bytes each) until its last scan.
                int hMax = 1, vMax = 1, blocks = 0;
                for (int c = 0; c < components; ++c) {
                    const int h = segment[7 + 3 * c] >> 4, v = segment[7 + 3 * c] & 15;
                    hMax = std::max(hMax, h);
                    vMax = std::max(vMax, v);
                    blocks += h * v;
                }
                extraPerPixel = (2 * blocks + hMax * vMax - 1) / (hMax * vMax);
            }
        } else if (marker == 0xDA) {
            if (!frame)
                return {};
            if (++scans > ImageCheck::kMaxScans) {
                facts.contentType = "image/jpeg";
                facts.verdict = Verdict::TooCostly;
                facts.scans = scans;
                return facts;
            }
            // The scan's coded data runs to the next marker that is not a
            // stuffed 0xFF00 or a restart.
            while (i + 1 < n) {
                const void* next = std::memchr(d + i, 0xFF, n - i - 1);
                if (!next) {
                    i = n;
                    break;
                }
                i = static_cast<size_t>(static_cast<const unsigned char*>(next) - d);
                const unsigned char code = d[i + 1];
                if (code != 0x00 && code != 0xFF && !(code >= 0xD0 && code <= 0xD7))
                    break;
                i += code == 0xFF ? 1 : 2;
            }
        }
    }
    if (!frame || scans == 0)
        return {};
    facts = Sized("image/jpeg", width, height, 4, extraPerPixel);
    facts.scans = scans;
    return facts;
}

// A PNG of its critical chunks alone (and transparency): texts, compressed
// texts, profiles and every other ancillary chunk never reach the decoder.
QByteArray PngPixelsOnly(const QByteArray& png) {
    const auto* d = reinterpret_cast<const unsigned char*>(png.constData());
    const auto n = static_cast<size_t>(png.size());
    QByteArray out = png.left(8);
    size_t i = 8;
    while (i + 12 <= n) {
        const uint32_t length = Big32(d + i);
        if (length > n - i - 12)
            break;
        const std::string_view type(reinterpret_cast<const char*>(d + i + 4), 4);
        if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT")
            out.append(png.constData() + i, static_cast<qsizetype>(length + 12));
        i += length + 12;
        if (type == "IEND")
            break;
    }
    // IEND: no data, and its fixed checksum.
    static const char kEnd[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    return out.append(kEnd, 12);
}

const char* ReaderFormat(std::string_view contentType) {
    if (contentType == "image/png")
        return "png";
    if (contentType == "image/jpeg")
        return "jpeg";
    if (contentType == "image/gif")
        return "gif";
    return "bmp";
}

std::mutex gGateMutex;
std::condition_variable gGateFree;
int64_t gGateLeft = ImageCheck::kGateBytes;
uint64_t gNextTicket = 0;
uint64_t gServing = 0;

}  // namespace

ImageCheck::Facts ImageCheck::Inspect(const QByteArray& bytes) {
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto n = static_cast<size_t>(bytes.size());
    const std::string_view type = ContentType(bytes);
    if (type == "image/png")
        return InspectPng(d, n);
    if (type == "image/jpeg")
        return InspectJpeg(d, n);
    if (type == "image/gif")
        return InspectGif(d, n);
    if (type == "image/bmp")
        return InspectBmp(d, n);
    return {};
}

ImageCheck::Ticket::Ticket(int64_t cost) : cost_(std::clamp<int64_t>(cost, 1, kGateBytes)) {
    std::unique_lock lock(gGateMutex);
    const uint64_t mine = gNextTicket++;
    gGateFree.wait(lock, [&] { return gServing == mine && gGateLeft >= cost_; });
    gGateLeft -= cost_;
    ++gServing;
    gGateFree.notify_all();
}

ImageCheck::Ticket::~Ticket() {
    {
        std::lock_guard lock(gGateMutex);
        gGateLeft += cost_;
    }
    gGateFree.notify_all();
}

QImage ImageCheck::DecodePixels(const QByteArray& bytes, const Facts& facts) {
    if (facts.verdict != Verdict::Fine)
        return {};
    const std::string_view type = facts.contentType;
    QByteArray data = type == "image/png" ? PngPixelsOnly(bytes) : bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, ReaderFormat(type));
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    // A new image over the same pixels, with nothing else: no texts, no colour
    // space, the default resolution. It keeps the decoded one alive.
    auto* pixels = new QImage(std::move(image));
    QImage bare(
        pixels->constBits(), pixels->width(), pixels->height(), pixels->bytesPerLine(),
        pixels->format(), [](void* held) { delete static_cast<QImage*>(held); }, pixels);
    if (!pixels->colorTable().isEmpty())
        bare.setColorTable(pixels->colorTable());
    return bare;
}

platform::DecodedImage ImageCheck::Decode(const QByteArray& bytes) {
    const Facts facts = Inspect(bytes);
    if (facts.verdict != Verdict::Fine)
        return {};
    const Ticket ticket(facts.cost);
    return platform::DecodedImage(DecodePixels(bytes, facts));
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
