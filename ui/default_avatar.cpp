/*
 * Paints the default avatar once into a function-local static image, with white head and shoulder
 * strokes over solid grey. Every caller gets a reference to that same image.
 */
#include "ui/default_avatar.h"

#include <QPainter>
#include <QPainterPath>

namespace vinylo::ui {

const QImage& DefaultAvatar() {
    static const QImage avatar = [] {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xB2, 0xB2, 0xB2));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(20, 15), 6.5, 7);
        // Shoulders: a rounded arch open at the bottom edge.
        QPainterPath shoulders;
        shoulders.moveTo(7.5, 40);
        // The two curves meet at (20, 25.5) and mirror each other about x = 20, so the arch is
        // centred under the head.
        shoulders.cubicTo(7.5, 30, 12, 25.5, 20, 25.5);
        shoulders.cubicTo(28, 25.5, 32.5, 30, 32.5, 40);
        p.drawPath(shoulders);
        return image;
    }();
    return avatar;
}

}  // namespace vinylo::ui
