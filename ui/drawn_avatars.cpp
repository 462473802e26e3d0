/*
 * Draws the built-in avatars as images. DrawnAvatar checks the index, makes a transparent
 * kDrawnAvatarSize square with antialiasing, and hands its painter to the function at that index
 * in kDraw. Each such function first fills the square with its own top-to-bottom gradient through
 * Background, then paints its emblem over it. The emblems use fixed coordinates laid out for a
 * 120-unit square around (60, 60). Nothing scales them, so a different kDrawnAvatarSize would not
 * resize them.
 */
#include "ui/drawn_avatars.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <functional>

namespace vinylo::ui {
namespace {

constexpr double kS = kDrawnAvatarSize;

void Background(QPainter& p, QColor top, QColor bottom) {
    // The gradient runs straight down from y = 0 to y = kS, so the top colour sits at the upper
    // edge and the bottom colour at the lower edge. The fill covers the whole image.
    QLinearGradient fill(0, 0, 0, kS);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(QRectF(0, 0, kS, kS), fill);
}

QPen Stroke(QColor colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Record(QPainter& p) {
    Background(p, QColor(0x6a, 0x98, 0xf4), QColor(0x2c, 0x52, 0xb3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1b, 0x1f, 0x2b));
    // A disc of radius 40 about the centre forms the record. The three translucent rings drawn
    // next lie inside it as grooves, and the label and spindle hole are painted over them.
    p.drawEllipse(QPointF(60, 60), 40, 40);
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(QColor(255, 255, 255, 40), 1.5));
    for (double r : {34.0, 28.0, 22.0})
        p.drawEllipse(QPointF(60, 60), r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xb9, 0x42));
    p.drawEllipse(QPointF(60, 60), 14, 14);
    p.setBrush(QColor(0x1b, 0x1f, 0x2b));
    p.drawEllipse(QPointF(60, 60), 3, 3);
}

void Note(QPainter& p) {
    Background(p, QColor(0x7e, 0xd9, 0x8f), QColor(0x2f, 0x9e, 0x5b));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(42, 82), 13, 10);
    p.drawEllipse(QPointF(82, 74), 13, 10);
    p.setPen(Stroke(Qt::white, 6));
    p.drawLine(QPointF(53, 82), QPointF(53, 32));
    p.drawLine(QPointF(93, 74), QPointF(93, 24));
    p.setPen(Stroke(Qt::white, 10));
    // The wider bar is drawn last so it covers the tops of both stems, joining (53, 32) to (93,
    // 24).
    p.drawLine(QPointF(53, 32), QPointF(93, 24));
}

void Headphones(QPainter& p) {
    Background(p, QColor(0xff, 0xb3, 0x6b), QColor(0xe0, 0x6c, 0x2c));
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(Qt::white, 8));
    // Qt arc angles are in sixteenths of a degree. Start 0 with span 180 * 16 traces the upper
    // half of the 68-unit circle, which is the headband.
    p.drawArc(QRectF(26, 26, 68, 68), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(20, 56, 18, 34), 7, 7);
    p.drawRoundedRect(QRectF(82, 56, 18, 34), 7, 7);
    p.setBrush(QColor(0x33, 0x41, 0x5c));
    p.drawRoundedRect(QRectF(34, 60, 8, 26), 3, 3);
    p.drawRoundedRect(QRectF(78, 60, 8, 26), 3, 3);
}

void Microphone(QPainter& p) {
    Background(p, QColor(0xf6, 0x8f, 0xb5), QColor(0xc9, 0x3f, 0x7a));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(46, 20, 28, 50), 14, 14);
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(Qt::white, 6));
    // Start 180 * 16 with span 180 * 16 traces the lower half of the box, which bottoms out at y =
    // 82 where the stand line begins.
    p.drawArc(QRectF(36, 36, 48, 46), 180 * 16, 180 * 16);
    p.drawLine(QPointF(60, 82), QPointF(60, 96));
    p.drawLine(QPointF(46, 98), QPointF(74, 98));
    p.setPen(Stroke(QColor(0xc9, 0x3f, 0x7a, 110), 2.5));
    for (double y : {34.0, 42.0, 50.0})
        p.drawLine(QPointF(51, y), QPointF(69, y));
}

void Cat(QPainter& p) {
    Background(p, QColor(0xff, 0xe0, 0x7a), QColor(0xf0, 0xb4, 0x2a));
    const QColor fur(0x5b, 0x4a, 0x3a);
    p.setPen(Qt::NoPen);
    p.setBrush(fur);
    // The ears are two triangular subpaths filled by one brush, drawn before the head ellipse so
    // the head covers their bases.
    QPainterPath ears;
    ears.moveTo(28, 52);
    ears.lineTo(34, 18);
    ears.lineTo(56, 38);
    ears.moveTo(92, 52);
    ears.lineTo(86, 18);
    ears.lineTo(64, 38);
    p.drawPath(ears);
    p.drawEllipse(QPointF(60, 66), 36, 32);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(46, 62), 8, 9);
    p.drawEllipse(QPointF(74, 62), 8, 9);
    p.setBrush(QColor(0x1b, 0x1f, 0x2b));
    p.drawEllipse(QPointF(47, 64), 4, 5);
    p.drawEllipse(QPointF(75, 64), 4, 5);
    p.setBrush(QColor(0xf6, 0x8f, 0xb5));
    p.drawEllipse(QPointF(60, 76), 4, 3);
    p.setPen(Stroke(QColor(255, 255, 255, 200), 1.8));
    p.drawLine(QPointF(30, 76), QPointF(48, 79));
    p.drawLine(QPointF(30, 84), QPointF(48, 82));
    p.drawLine(QPointF(90, 76), QPointF(72, 79));
    p.drawLine(QPointF(90, 84), QPointF(72, 82));
}

void Bear(QPainter& p) {
    Background(p, QColor(0xd9, 0xb8, 0x96), QColor(0xa9, 0x7c, 0x55));
    const QColor fur(0x7a, 0x4e, 0x2d);
    p.setPen(Qt::NoPen);
    p.setBrush(fur);
    p.drawEllipse(QPointF(32, 36), 14, 14);
    p.drawEllipse(QPointF(88, 36), 14, 14);
    p.drawEllipse(QPointF(60, 64), 38, 36);
    p.setBrush(QColor(0xe8, 0xc9, 0xa6));
    p.drawEllipse(QPointF(60, 78), 16, 12);
    p.drawEllipse(QPointF(32, 36), 7, 7);
    p.drawEllipse(QPointF(88, 36), 7, 7);
    p.setBrush(QColor(0x1b, 0x1f, 0x2b));
    p.drawEllipse(QPointF(46, 58), 4.5, 4.5);
    p.drawEllipse(QPointF(74, 58), 4.5, 4.5);
    p.drawEllipse(QPointF(60, 73), 5.5, 4);
}

void Star(QPainter& p) {
    Background(p, QColor(0xb4, 0x9c, 0xf5), QColor(0x6f, 0x4f, 0xc9));
    QPainterPath star;
    // Ten points alternate between the outer radius 40 and the inner radius 17, stepping 36
    // degrees clockwise on screen from straight up. For example, i = 0 lands at (60, 23) and i = 1
    // at about (70.0, 49.25).
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 40 : 17;
        const double a = (-90 + i * 36) * 3.14159265358979 / 180;
        const QPointF point(60 + r * std::cos(a), 63 + r * std::sin(a));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    p.setPen(Stroke(QColor(0xff, 0xd8, 0x4d), 5));
    p.setBrush(QColor(0xff, 0xe1, 0x6e));
    p.drawPath(star);
}

void Smile(QPainter& p) {
    Background(p, QColor(0x6f, 0xd6, 0xd6), QColor(0x25, 0x97, 0xa6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe1, 0x6e));
    p.drawEllipse(QPointF(60, 60), 38, 38);
    p.setBrush(QColor(0x33, 0x41, 0x5c));
    p.drawEllipse(QPointF(47, 52), 5, 6.5);
    p.drawEllipse(QPointF(73, 52), 5, 6.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(QColor(0x33, 0x41, 0x5c), 5));
    // Start 200 degrees with span 140 keeps the lower part of the box, the smile, running from
    // just below 9 o'clock round to just below 3 o'clock.
    p.drawArc(QRectF(40, 50, 40, 30), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf6, 0x8f, 0xb5, 150));
    p.drawEllipse(QPointF(36, 68), 6, 4);
    p.drawEllipse(QPointF(84, 68), 6, 4);
}

}  // namespace

QImage DrawnAvatar(int index) {
    // This table is built on the first call only. Index i selects the painter for
    // kDrawnAvatarNames[i], so both lists must stay in the same order.
    static const std::array<std::function<void(QPainter&)>, kDrawnAvatarCount> kDraw = {
        Record, Note, Headphones, Microphone, Cat, Bear, Star, Smile};
    // Out-of-range indices, negatives included, return a null QImage instead of reading past
    // kDraw.
    if (index < 0 || index >= kDrawnAvatarCount)
        return {};
    QImage image(kDrawnAvatarSize, kDrawnAvatarSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds unset pixels, so it is cleared before painting; the Background gradient
    // then covers the whole square.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    kDraw[static_cast<size_t>(index)](p);
    return image;
}

}  // namespace vinylo::ui
