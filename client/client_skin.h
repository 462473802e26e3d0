#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "ui/image_button.h"

// The client's own pictures, drawn in the skin both programs share (see
// ui/palette.h): the side bar, the page bands and the glyphs of the picture
// buttons.
namespace vinylo::client::skin {

// The side bar behind the avatar and the page buttons: deep blue, darker
// downwards.
QImage SideBarImage(QSize size);

// The band across the top of each page, under its title buttons.
QImage PageBandImage(QSize size);

// A side-bar page button: its caption and a small glyph in white; a
// checked button marks the page on show.
enum class PageGlyph { Chat, Search, Requested };
ui::ButtonPainter SideTabPainter(const QString& caption, PageGlyph glyph);

// Glyphs of the picture buttons (the settings gear is ui::PaintSettingsGlyph).
void PaintEmoticonGlyph(QPainter& painter, const QRectF& rect, const ui::ButtonLook& look);
void PaintPictureGlyph(QPainter& painter, const QRectF& rect, const ui::ButtonLook& look);
void PaintSourceSwitchGlyph(QPainter& painter, const QRectF& rect, const ui::ButtonLook& look);

// The search magnifier, `size` pixels square.
QImage MagnifierImage(int size);

// The program's logo as the bytes of an icon file (.ico), the picture the
// tray takes its image from.
QByteArray ProgramIconFile();

// The built-in avatar before one is chosen: a 50 x 50 circle, as PNG bytes.
QByteArray BuiltInAvatarPng();

}  // namespace vinylo::client::skin
