/*
 * Provides a button drawn entirely by a supplied painting function, plus the painters for the
 * title bar's minimise, close and settings buttons. The button keeps its own hover flag, updated
 * on enter and leave. Each paint gathers that flag with Qt's pressed, enabled, focus and checked
 * states into a ButtonLook and hands it to the painter. The title glyphs share a rounded face,
 * shown only on hover or press, and a white round-capped pen that fades when disabled.
 */
#include "ui/image_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/palette.h"

namespace vinylo::ui {

ImageButton::ImageButton(ButtonPainter painter, QWidget* parent)
    : QAbstractButton(parent), painter_(std::move(painter)) {
    setCursor(Qt::PointingHandCursor);
    // With no focus policy the look's focused flag stays false unless a caller sets another
    // policy.
    setFocusPolicy(Qt::NoFocus);
}

QSize ImageButton::sizeHint() const {
    return {40, 40};
}

ButtonLook ImageButton::look() const {
    return ButtonLook{hovered_, isDown(), isEnabled(), hasFocus(), isChecked()};
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter_(painter, QRectF(rect()), look());
}

void ImageButton::enterEvent(QEnterEvent* event) {
    // Kept by hand and followed by update(), so the painter sees the new hover state at once; the
    // base handler still runs afterwards.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

namespace {

void PaintTitleButtonFace(QPainter& painter, const QRectF& rect, const ButtonLook& look,
                          QColor hoverColour) {
    // Nothing is drawn at rest. Pressing darkens the face (darker(125)), and the face is inset 4
    // px on each side, so a 40 x 40 button gets a 32 x 32 face.
    if (!look.hovered && !look.pressed)
        return;
    QColor face = hoverColour;
    if (look.pressed)
        face = face.darker(125);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(rect.adjusted(4, 4, -4, -4), 5, 5);
}

QPen GlyphPen(const ButtonLook& look) {
    QPen pen(look.enabled ? QColor(255, 255, 255) : QColor(255, 255, 255, 110), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

}  // namespace

void PaintMinimiseGlyph(QPainter& painter, const QRectF& rect, const ButtonLook& look) {
    PaintTitleButtonFace(painter, rect, look, QColor(255, 255, 255, 50));
    painter.setPen(GlyphPen(look));
    const QPointF c = rect.center();
    painter.drawLine(QPointF(c.x() - 6, c.y() + 0.5), QPointF(c.x() + 6, c.y() + 0.5));
}

void PaintCloseGlyph(QPainter& painter, const QRectF& rect, const ButtonLook& look) {
    PaintTitleButtonFace(painter, rect, look, palette::kCloseHover);
    painter.setPen(GlyphPen(look));
    const QPointF c = rect.center();
    painter.drawLine(QPointF(c.x() - 5.5, c.y() - 5.5), QPointF(c.x() + 5.5, c.y() + 5.5));
    painter.drawLine(QPointF(c.x() + 5.5, c.y() - 5.5), QPointF(c.x() - 5.5, c.y() + 5.5));
}

void PaintSettingsGlyph(QPainter& p, const QRectF& rect, const ButtonLook& look) {
    p.setRenderHint(QPainter::Antialiasing);
    // A soft round face under the mouse.
    if (look.enabled && (look.hovered || look.pressed)) {
        const QColor face(255, 255, 255, 50);
        p.setPen(Qt::NoPen);
        p.setBrush(look.pressed ? face.darker(115) : face);
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    const QPointF c = rect.center();
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen points, 22.5 degrees apart, alternate between a tooth tip at radius 8.5 and a root
    // at 6.5. Each point is widened into a short flat edge of about 17 degrees, so the outline has
    // eight teeth.
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = M_PI * i / teeth;
        const double r = (i % 2 == 0) ? 8.5 : 6.5;
        const double a0 = angle - M_PI / (teeth * 2.6);
        const double a1 = angle + M_PI / (teeth * 2.6);
        const QPointF p0(c.x() + r * std::cos(a0), c.y() + r * std::sin(a0));
        const QPointF p1(c.x() + r * std::cos(a1), c.y() + r * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 2.8, 2.8);
    p.setPen(Qt::NoPen);
    p.setBrush(look.enabled ? QColor(Qt::white) : QColor(255, 255, 255, 110));
    // The 2.8 px hole is cut out of the path rather than painted over, so whatever lies behind
    // shows through it.
    p.drawPath(gear.subtracted(hole));
}

}  // namespace vinylo::ui
