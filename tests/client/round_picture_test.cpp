#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cmath>

#include "client/round_picture.h"

namespace vinylo::client {
namespace {

// Every pixel its own colour, so any part of the result can be traced back
// to where it came from in the picture.
QImage Traceable(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return image;
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(RoundPictureTest, TheTopLeftSquareCutToACircle) {
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case{400, 400}, Case{300, 200}, Case{200, 300}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const QImage source = Traceable(c.width, c.height);
        const QByteArray png = RoundPicture(Encoded(source, "PNG"));
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage round = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
        const int side = std::min(c.width, c.height);
        ASSERT_EQ(round.size(), QSize(side, side));

        int opaque = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb pixel = round.pixel(x, y);
                // No smoothing: a pixel is the picture's own or nothing.
                ASSERT_TRUE(qAlpha(pixel) == 0 || qAlpha(pixel) == 255) << x << "," << y;
                if (qAlpha(pixel) == 255) {
                    ++opaque;
                    ASSERT_EQ(pixel, source.pixel(x, y)) << x << "," << y;
                }
            }
        }
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
            EXPECT_EQ(qAlpha(round.pixel(corner)), 0);
        // A full circle: it reaches all four edges and covers pi/4 of the square.
        for (const QPoint edge : {QPoint(side / 2, 0), QPoint(0, side / 2),
                                  QPoint(side - 1, side / 2), QPoint(side / 2, side - 1)})
            EXPECT_EQ(qAlpha(round.pixel(edge)), 255);
        EXPECT_NEAR(opaque / double(side * side), M_PI / 4, 0.01);
    }
}

TEST(RoundPictureTest, WhateverTheFormat) {
    const QImage source = Traceable(120, 90);
    for (const char* format : {"PNG", "JPEG", "BMP"}) {
        SCOPED_TRACE(format);
        const QImage round = QImage::fromData(RoundPicture(Encoded(source, format)), "PNG");
        EXPECT_EQ(round.size(), QSize(90, 90));
        EXPECT_TRUE(round.hasAlphaChannel());
    }
}

TEST(RoundPictureTest, NoPictureGivesNoPicture) {
    // Past the decoder's memory limit: a 6000 x 4000 picture of one bit per
    // pixel is small as a file but would take 96 MB decoded.
    QImage huge(6000, 4000, QImage::Format_Mono);
    huge.fill(0);
    const QByteArray hugePng = Encoded(huge, "PNG");
    ASSERT_LT(hugePng.size(), 1 << 20);
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("GIF8"), QByteArray("<html>not found</html>"), hugePng}) {
        EXPECT_TRUE(RoundPicture(bytes).isEmpty());
    }
}

}  // namespace
}  // namespace vinylo::client
