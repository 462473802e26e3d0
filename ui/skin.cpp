/*
 * Builds the program's look in code: fonts with fallback families, a gradient title bar with
 * record grooves and sound bars, a vinyl-record logo drawn at any size and gathered into a
 * multi-size icon, and Qt style sheets whose {name} placeholders are filled from the palette. Each
 * function returns a fresh value and keeps no state, so callers may use them in any order.
 */
#include "ui/skin.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <utility>

#include "ui/palette.h"

namespace vinylo::ui::skin {

// The designed family comes first; the families after it are fallbacks, tried in order where it is
// missing.
QStringList CjkFamilies(const QString& designed) {
    return {designed, QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")};
}

QFont CaptionFont() {
    QFont font;
    font.setFamilies(CjkFamilies(QStringLiteral("微软雅黑")));
    // ControlFont and TitleFont start from this font and change only its pixel size, and for the
    // title its weight.
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

QFont ControlFont() {
    QFont font = CaptionFont();
    font.setPixelSize(12);
    return font;
}

QFont TitleFont() {
    QFont font = CaptionFont();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    return font;
}

namespace {

void PaintGrooves(QPainter& painter, QPointF centre, double outer, double inner, QColor colour) {
    painter.setBrush(Qt::NoBrush);
    // Rings are drawn every 3 px from outer down to just above inner. With outer 120: r = 120
    // gives fmod 3 and alpha 0.05, r = 117 gives fmod 0 and alpha 0.10, r = 114 gives fmod 6 and
    // alpha 0.05, so every third ring is brighter.
    for (double r = outer; r > inner; r -= 3.0) {
        colour.setAlphaF(0.05f + 0.05f * static_cast<float>(std::fmod(r, 9.0) < 3.0));
        painter.setPen(QPen(colour, 1.0));
        painter.drawEllipse(centre, r, r);
    }
}

}  // namespace

QImage TitleBarImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF band(0, 0, size.width(), size.height());

    QLinearGradient base(band.topLeft(), band.topRight());
    base.setColorAt(0.0, palette::kTitleDeep);
    base.setColorAt(0.55, palette::kTitleMiddle);
    base.setColorAt(1.0, palette::kTitleBright);
    painter.fillRect(band, base);

    // Record grooves rising from behind the title buttons.
    painter.save();
    // The groove centre lies 40 px below the band and 150 px from its right edge, so after
    // clipping only the upper arcs show.
    painter.setClipRect(band);
    PaintGrooves(painter, QPointF(size.width() - 150.0, size.height() + 40.0), 120.0, 20.0,
                 Qt::white);
    painter.restore();

    // A row of sound bars across the middle, quiet enough to sit behind text.
    painter.setPen(Qt::NoPen);
    const double baseline = size.height() - 6.0;
    // Bars stand 5 px apart from x = 190 and stop 120 px before the right edge, with at most 64 of
    // them. A 600 px bar draws i = 0 to 58, ending at x = 480.
    for (int i = 0; i < 64; ++i) {
        const double x = 190.0 + i * 5.0;
        if (x > size.width() - 120.0)
            break;
        // The wave stays within [-1, 1], so its absolute value gives heights of 6 to 20 px and
        // alphas of 26 to 46.
        const double wave = std::sin(i * 0.45) * 0.5 + std::sin(i * 0.17 + 1.0) * 0.5;
        const double height = 6.0 + 14.0 * std::abs(wave);
        QColor bar(255, 255, 255, 26 + static_cast<int>(20 * std::abs(wave)));
        painter.setBrush(bar);
        painter.drawRoundedRect(QRectF(x, baseline - height, 3.0, height), 1.5, 1.5);
    }

    // A soft sheen on the upper half and a hairline at the bottom edge.
    QLinearGradient sheen(band.topLeft(), band.bottomLeft());
    sheen.setColorAt(0.0, QColor(255, 255, 255, 40));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 8));
    // The stops at 0.5 and 0.51 end the sheen in a near-hard edge at half height.
    sheen.setColorAt(0.51, QColor(255, 255, 255, 0));
    painter.fillRect(band, sheen);
    // The hairline is painted last, so it lies over the sheen.
    painter.fillRect(QRectF(0, size.height() - 1.0, size.width(), 1.0), QColor(0, 0, 0, 60));
    return image;
}

QImage LogoImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QPointF centre(s / 2.0, s / 2.0);
    // Half a pixel is taken off so the anti-aliased edge stays inside the image.
    const double outer = s / 2.0 - 0.5;

    QRadialGradient disc(centre, outer);
    disc.setColorAt(0.0, QColor(0x3a, 0x3f, 0x4a));
    disc.setColorAt(1.0, QColor(0x11, 0x13, 0x18));
    // The pen width grows with the size but is never under 1 px, and the disc is inset by s/48 to
    // keep its outline within the image.
    painter.setPen(QPen(QColor(255, 255, 255, 200), std::max(1.0, s / 24.0)));
    painter.setBrush(disc);
    painter.drawEllipse(centre, outer - s / 48.0, outer - s / 48.0);
    // Grooves run from outer - s/8 down to s/4; sizes under 20 px get none, so 16 px icons show
    // only the disc.
    if (size >= 20) {
        PaintGrooves(painter, centre, outer - s / 8.0, s / 4.0, Qt::white);
    }

    // The sheen that makes it read as a record.
    QPainterPath sheen;
    sheen.moveTo(centre);
    // The wedge spans 100° to 150°, measured counter-clockwise from three o'clock, which puts it
    // in the upper left.
    sheen.arcTo(QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer), 100, 50);
    sheen.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 45));
    painter.drawPath(sheen);

    // The gradient runs from 30% to 70% of the height, which covers the label whose radius is 22%.
    QLinearGradient label(QPointF(0, s * 0.3), QPointF(0, s * 0.7));
    label.setColorAt(0.0, palette::kAccentLight);
    label.setColorAt(1.0, palette::kAccentDark);
    painter.setBrush(label);
    painter.drawEllipse(centre, s * 0.22, s * 0.22);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, s * 0.05, s * 0.05);
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    // One pixmap is added for each size, so QIcon can pick the nearest one for each use.
    for (int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(LogoImage(size)));
    }
    return icon;
}

namespace {

// A style sheet with the palette's colours put in for {name} placeholders.
QString WithColours(QString sheet) {
    const std::pair<const char*, QColor> colours[] = {
        {"{accent}", palette::kAccent},
        {"{accentLight}", palette::kAccentLight},
        {"{accentDark}", palette::kAccentDark},
        {"{border}", palette::kBorder},
        {"{divider}", palette::kDivider},
        {"{panel}", palette::kPanel},
        {"{header}", palette::kHeader},
        {"{alternateRow}", palette::kAlternateRow},
        {"{selection}", palette::kSelection},
        {"{selectionText}", palette::kSelectionText},
        {"{text}", palette::kText},
        {"{quietText}", palette::kQuietText},
        {"{scrollHandle}", palette::kScrollHandle},
        {"{scrollHandleHover}", palette::kScrollHandleHover},
    };
    // The braces keep placeholders distinct, so "{accent}" never matches inside "{accentLight}"
    // and order does not matter. name() gives #rrggbb and drops alpha, and unknown placeholders
    // are left as they are.
    for (const auto& [name, colour] : colours)
        sheet.replace(QLatin1String(name), colour.name());
    return sheet;
}

}  // namespace

// Zero-sized add-line and sub-line controls remove the scroll bar arrows, leaving only the rounded
// handle on a transparent track.
QString ControlStyleSheet() {
    return WithColours(QStringLiteral(
        "QTreeView { border: 1px solid {border}; background: white;"
        "  alternate-background-color: {alternateRow}; selection-background-color: {selection};"
        "  selection-color: {selectionText}; }"
        "QHeaderView::section { background: {header}; color: {text}; border: none;"
        "  border-right: 1px solid {divider}; border-bottom: 1px solid {border};"
        "  padding: 2px 4px; }"
        "QTextEdit, QLineEdit { border: 1px solid {border}; border-radius: 3px;"
        "  background: white; selection-background-color: {accent}; }"
        "QTextEdit:focus, QLineEdit:focus { border-color: {accentLight}; }"
        "QGroupBox { border: 1px solid {border}; border-radius: 4px; margin-top: 7px;"
        "  background: {panel}; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px;"
        "  color: {accentDark}; }"
        "QScrollBar:vertical { width: 10px; background: transparent; margin: 0; }"
        "QScrollBar:horizontal { height: 10px; background: transparent; margin: 0; }"
        "QScrollBar::handle { background: {scrollHandle}; border-radius: 4px; min-height: 20px;"
        "  min-width: 20px; margin: 1px; }"
        "QScrollBar::handle:hover { background: {scrollHandleHover}; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
}

// The selector is put before the braces, e.g. "QFrame#box" becomes "QFrame#box { background: …".
QString PanelStyleSheet(const QString& selector) {
    return selector + WithColours(QStringLiteral(
                          " { background: {panel}; border: 1px solid {border}; border-radius: 4px;"
                          "  color: {quietText}; }"));
}

// For example, pure red gives "color: #ff0000;".
QString TextColourStyle(QColor colour) {
    return QStringLiteral("color: %1;").arg(colour.name());
}

}  // namespace vinylo::ui::skin
