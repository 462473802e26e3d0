/*
 * Draws the client's own pictures with QPainter: the side-bar background, the page band, the
 * side-tab painter closures and the picture-button glyphs, plus a magnifier image, the logo
 * encoded as ICO bytes and a built-in avatar encoded as PNG bytes. The button glyph painters take
 * a ui::ButtonLook and share two helpers. GlyphColour picks the ink from the enabled, pressed and
 * hovered states. PaintHoverFace lays a rounded face under the glyph while it is hovered or
 * pressed. The shapes are placed relative to a centre and a size, so each one scales with what it
 * is given, and the colours come from the shared ui::palette.
 */
#include "client/client_skin.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/palette.h"
#include "ui/skin.h"

namespace vinylo::client::skin {
namespace {

// The order of tests sets priority: disabled beats pressed and pressed beats hovered, so a
// disabled button under the mouse still gets kDisabled.
QColor GlyphColour(const ui::ButtonLook& look, QColor normal) {
    if (!look.enabled)
        return ui::palette::kDisabled;
    if (look.pressed)
        return ui::palette::kAccentDark;
    if (look.hovered)
        return ui::palette::kAccent;
    return normal;
}

// A soft round face under the mouse, as the title buttons have.
void PaintHoverFace(QPainter& painter, const QRectF& rect, const ui::ButtonLook& look,
                    QColor colour) {
    // Nothing is drawn for a disabled button or for one that is neither hovered nor pressed; a
    // pressed face is the colour darkened by 15 % (darker(115)).
    if (!look.enabled || (!look.hovered && !look.pressed))
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.pressed ? colour.darker(115) : colour);
    // The half-pixel inset keeps the antialiased edge of the face inside rect.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// A speech bubble s wide and 0.7 s tall, starting 0.42 s above c. The tail is united with the
// bubble so one outline is stroked, with no seam where they meet. Three dots follow, 0.22 s apart;
// with s = 18 the bubble is 18 x 12.6 and the dots are about 4 px apart.
void PaintChatGlyph(QPainter& p, QPointF c, double s) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(c.x() - s / 2, c.y() - s * 0.42, s, s * 0.7), s * 0.2, s * 0.2);
    QPainterPath tail;
    tail.moveTo(c.x() - s * 0.2, c.y() + s * 0.25);
    tail.lineTo(c.x() - s * 0.32, c.y() + s * 0.48);
    tail.lineTo(c.x() + s * 0.02, c.y() + s * 0.27);
    p.drawPath(bubble.united(tail));
    for (int i = -1; i <= 1; ++i)
        p.drawPoint(QPointF(c.x() + i * s * 0.22, c.y() - s * 0.07));
}

// A note (stem from +0.3 s up to −0.45 s, a flag to the right, a head at the bottom left), then a
// small circle with a short handle running down to the right, as a magnifier.
void PaintNoteGlyph(QPainter& p, QPointF c, double s) {
    p.drawLine(QPointF(c.x() - s * 0.12, c.y() + s * 0.3),
               QPointF(c.x() - s * 0.12, c.y() - s * 0.45));
    p.drawLine(QPointF(c.x() - s * 0.12, c.y() - s * 0.45),
               QPointF(c.x() + s * 0.3, c.y() - s * 0.3));
    p.drawEllipse(QPointF(c.x() - s * 0.26, c.y() + s * 0.32), s * 0.15, s * 0.12);
    p.drawLine(QPointF(c.x() + s * 0.25, c.y() + s * 0.1),
               QPointF(c.x() + s * 0.45, c.y() + s * 0.3));
    p.drawEllipse(QPointF(c.x() + s * 0.12, c.y() - s * 0.02), s * 0.16, s * 0.16);
}

// Three rows 0.3 s apart, each a dot and a line; with s = 18 they sit at −5.4, 0 and +5.4 px. The
// dots show because the pen is wide and round-capped.
void PaintListGlyph(QPainter& p, QPointF c, double s) {
    for (int i = -1; i <= 1; ++i) {
        const double y = c.y() + i * s * 0.3;
        p.drawPoint(QPointF(c.x() - s * 0.42, y));
        p.drawLine(QPointF(c.x() - s * 0.22, y), QPointF(c.x() + s * 0.45, y));
    }
}

}  // namespace

QImage SideBarImage(QSize size) {
    // No fill is needed first: the gradient fillRect below covers the whole image.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, size.width(), size.height());
    QLinearGradient base(area.topLeft(), area.bottomLeft());
    base.setColorAt(0.0, ui::palette::kTitleMiddle);
    base.setColorAt(0.18, ui::palette::kTitleDeep);
    base.setColorAt(1.0, ui::palette::kTitleDeep.darker(135));
    painter.fillRect(area, base);
    // Record grooves low in the bar, quiet enough to sit behind the captions.
    painter.setBrush(Qt::NoBrush);
    // The ring centre is low on the left, at 15 % of the width and 93 % of the height, so only
    // arcs of the rings cross the bar.
    const QPointF centre(size.width() * 0.15, size.height() * 0.93);
    // Thirty rings, r = 30, 34, … 146. fmod(r, 12) < 4 picks every third one, starting at 38 (38
    // mod 12 = 2), then 50, 62 and so on, for alpha 16; the rest get alpha 8.
    for (double r = 30; r < 150; r += 4) {
        QColor groove(255, 255, 255, std::fmod(r, 12.0) < 4.0 ? 16 : 8);
        painter.setPen(QPen(groove, 1.0));
        painter.drawEllipse(centre, r, r);
    }
    // The edge towards the pages.
    painter.fillRect(QRectF(size.width() - 1.0, 0, 1.0, size.height()), QColor(0, 0, 0, 70));
    return image;
}

// Reuses the shared title-bar picture so the page bands match the title bars.
QImage PageBandImage(QSize size) {
    return ui::skin::TitleBarImage(size);
}

ui::ButtonPainter SideTabPainter(const QString& caption, PageGlyph glyph) {
    // caption and glyph are captured by value, so the painter still works after this call returns.
    return [caption, glyph](QPainter& p, const QRectF& rect, const ui::ButtonLook& look) {
        p.setRenderHint(QPainter::Antialiasing);
        const bool checked = look.checked;
        // Checked: a white gradient fading from alpha 46 to 10 left to right. Hovered or pressed:
        // flat white at alpha 18 or 30. Otherwise nothing, and the side bar shows through.
        if (checked) {
            QLinearGradient fill(rect.topLeft(), rect.topRight());
            fill.setColorAt(0.0, QColor(255, 255, 255, 46));
            fill.setColorAt(1.0, QColor(255, 255, 255, 10));
            p.fillRect(rect, fill);
        } else if (look.hovered || look.pressed) {
            p.fillRect(rect, QColor(255, 255, 255, look.pressed ? 30 : 18));
        }
        const QColor ink = checked ? QColor(Qt::white) : QColor(255, 255, 255, 190);
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The glyph centre is 30 px in and the caption starts 48 px in. The widest glyph reaches
        // 0.45 × 18 ≈ 8 px right of centre (x ≈ 38), so the two never touch.
        const QPointF glyphCentre(rect.left() + 30, rect.center().y());
        switch (glyph) {
            case PageGlyph::Chat:
                PaintChatGlyph(p, glyphCentre, 18);
                break;
            case PageGlyph::Search:
                PaintNoteGlyph(p, glyphCentre, 18);
                break;
            case PageGlyph::Requested:
                PaintListGlyph(p, glyphCentre, 18);
                break;
        }
        QFont font = ui::skin::CaptionFont();
        font.setPixelSize(14);
        font.setWeight(checked ? QFont::DemiBold : QFont::Normal);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(rect.adjusted(48, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
    };
}

// r is half the smaller side less 3.5; a 24 x 24 rect gives r = 8.5. drawArc takes sixteenths of a
// degree: the mouth starts at 200° and spans 140°, covering the lower part from 200° to 340°.
void PaintEmoticonGlyph(QPainter& p, const QRectF& rect, const ui::ButtonLook& look) {
    p.setRenderHint(QPainter::Antialiasing);
    PaintHoverFace(p, rect, look, ui::palette::kHover);
    const QColor ink = GlyphColour(look, ui::palette::kQuietText);
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2 - 3.5;
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(c.x() - r * 0.38, c.y() - r * 0.25), 1.3, 1.6);
    p.drawEllipse(QPointF(c.x() + r * 0.38, c.y() - r * 0.25), 1.3, 1.6);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - r * 0.55, c.y() - r * 0.45, r * 1.1, r * 1.1), 200 * 16, 140 * 16);
}

// The uneven inset (3.5 across, 5.5 down) makes a landscape frame from a square rect. Inside it a
// polyline draws two peaks and a filled dot sits top right.
void PaintPictureGlyph(QPainter& p, const QRectF& rect, const ui::ButtonLook& look) {
    p.setRenderHint(QPainter::Antialiasing);
    PaintHoverFace(p, rect, look, ui::palette::kHover);
    const QColor ink = GlyphColour(look, ui::palette::kQuietText);
    const QRectF frame = rect.adjusted(3.5, 5.5, -3.5, -5.5);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 2, 2);
    QPainterPath hills;
    hills.moveTo(frame.left() + 1.5, frame.bottom() - 1.5);
    hills.lineTo(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.45);
    hills.lineTo(frame.left() + frame.width() * 0.6, frame.bottom() - frame.height() * 0.3);
    hills.lineTo(frame.left() + frame.width() * 0.74, frame.top() + frame.height() * 0.58);
    hills.lineTo(frame.right() - 1.5, frame.bottom() - 1.5);
    p.drawPath(hills);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(frame.right() - frame.width() * 0.25, frame.top() + frame.height() * 0.3),
                  1.6, 1.6);
}

// Meant for the light-on-dark band: it uses white ink (alpha 110 when disabled) and a white hover
// face instead of GlyphColour. The arrows are a fixed 12 px wide, whatever the size of rect.
void PaintSourceSwitchGlyph(QPainter& p, const QRectF& rect, const ui::ButtonLook& look) {
    p.setRenderHint(QPainter::Antialiasing);
    PaintHoverFace(p, rect, look, QColor(255, 255, 255, 50));
    const QColor ink = look.enabled ? QColor(Qt::white) : QColor(255, 255, 255, 110);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = rect.center();
    // Two arrows passing each other: switch the source.
    p.drawLine(QPointF(c.x() - 6, c.y() - 3), QPointF(c.x() + 6, c.y() - 3));
    p.drawLine(QPointF(c.x() + 6, c.y() - 3), QPointF(c.x() + 3, c.y() - 6));
    p.drawLine(QPointF(c.x() + 6, c.y() + 3), QPointF(c.x() - 6, c.y() + 3));
    p.drawLine(QPointF(c.x() - 6, c.y() + 3), QPointF(c.x() - 3, c.y() + 6));
}

QImage MagnifierImage(int size) {
    // Filled transparent first, because a new QImage's pixels are uninitialised.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // The pen is size/9 wide but never under 1.5; size 18 gives 2.
    p.setPen(QPen(ui::palette::kQuietText, std::max(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.28, s * 0.28);
    p.drawLine(QPointF(s * 0.63, s * 0.63), QPointF(s * 0.88, s * 0.88));
    return image;
}

// Encodes the 32 px logo as ICO into memory through a QBuffer. If no ICO writer is available,
// write fails and the returned array stays empty.
QByteArray ProgramIconFile() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    writer.write(ui::skin::LogoImage(32).convertToFormat(QImage::Format_ARGB32));
    return bytes;
}

QByteArray BuiltInAvatarPng() {
    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 50));
    fill.setColorAt(0.0, ui::palette::kAccentLight);
    fill.setColorAt(1.0, ui::palette::kAccent);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, 50, 50));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(QPointF(25, 19), 8, 8.5);
    QPainterPath shoulders;
    shoulders.moveTo(10, 44);
    shoulders.cubicTo(10, 34, 16, 30, 25, 30);
    shoulders.cubicTo(34, 30, 40, 34, 40, 44);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    // end() finishes painting before the image is saved, since the painter is still active on it
    // otherwise.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace vinylo::client::skin
