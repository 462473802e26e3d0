/*
 * Renders the program's built-in pictures as PNG bytes: emoticons, named avatars, a default
 * avatar, the operator's logo, a robot and a record sleeve for a song without a cover. Each fixed
 * picture is rendered once, on the first call, into a function-local static and returned by value
 * afterwards; C++ runs such an initialiser only once even when threads call at the same time.
 * Cover is drawn again on each call, but only from a hash of its seed, so the same seed always
 * yields the same picture. Every drawing ends in Png, which encodes a QImage into an in-memory
 * buffer.
 */
#include "catalog/drawn_pictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <array>

#include "ui/default_avatar.h"
#include "ui/drawn_avatars.h"
#include "ui/emoticon_icons.h"
#include "ui/emoticon_table.h"
#include "ui/skin.h"

namespace vinylo::catalog {

QByteArray DrawnPictures::Png(const QImage& image) {
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so no file is involved.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray DrawnPictures::Emoticon(int index) {
    // All kEmoticonCount icons are encoded at kEmoticonSize on the first call, whichever index was
    // asked for.
    static const std::array<QByteArray, ui::kEmoticonCount> pictures = [] {
        std::array<QByteArray, ui::kEmoticonCount> out;
        for (int i = 0; i < ui::kEmoticonCount; ++i)
            out[static_cast<size_t>(i)] = Png(ui::EmoticonIcon(i, kEmoticonSize));
        return out;
    }();
    // An out-of-range index gives an empty array rather than reading outside the table.
    if (index < 0 || index >= ui::kEmoticonCount)
        return {};
    return pictures[static_cast<size_t>(index)];
}

QByteArray DrawnPictures::DefaultAvatar() {
    static const QByteArray picture = Png(ui::DefaultAvatar());
    return picture;
}

QByteArray DrawnPictures::Avatar(std::string_view name) {
    static const std::array<QByteArray, ui::kDrawnAvatarCount> pictures = [] {
        std::array<QByteArray, ui::kDrawnAvatarCount> out;
        for (int i = 0; i < ui::kDrawnAvatarCount; ++i)
            out[static_cast<size_t>(i)] = Png(ui::DrawnAvatar(i));
        return out;
    }();
    // The name is searched linearly; the picture at the same position as the matching name is
    // returned, and an unknown name gives an empty array.
    for (size_t i = 0; i < ui::kDrawnAvatarNames.size(); ++i) {
        if (ui::kDrawnAvatarNames[i] == name)
            return pictures[i];
    }
    return {};
}

QByteArray DrawnPictures::OperatorAvatar() {
    static const QByteArray picture = Png(ui::skin::LogoImage(kOperatorAvatarSize));
    return picture;
}

QByteArray DrawnPictures::RobotAvatar() {
    static const QByteArray picture = [] {
        // Taken as qreal so every coordinate below is a fraction of the side and the drawing
        // scales with kOperatorAvatarSize.
        const qreal s = kOperatorAvatarSize;
        QImage image(kOperatorAvatarSize, kOperatorAvatarSize, QImage::Format_ARGB32_Premultiplied);
        // A transparent start leaves the corners outside the head and ears clear.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor shell(0x4A, 0x90, 0xD9);
        const QColor face(0xF4, 0xF8, 0xFC);
        // Antenna, ears, head, face plate, eyes and mouth.
        p.setPen(QPen(shell.darker(130), s * 0.04, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.5, s * 0.22), QPointF(s * 0.5, s * 0.1));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF5, 0xA6, 0x23));
        p.drawEllipse(QPointF(s * 0.5, s * 0.09), s * 0.06, s * 0.06);
        p.setBrush(shell.darker(120));
        p.drawRoundedRect(QRectF(s * 0.06, s * 0.42, s * 0.1, s * 0.24), s * 0.04, s * 0.04);
        p.drawRoundedRect(QRectF(s * 0.84, s * 0.42, s * 0.1, s * 0.24), s * 0.04, s * 0.04);
        p.setBrush(shell);
        p.drawRoundedRect(QRectF(s * 0.14, s * 0.22, s * 0.72, s * 0.66), s * 0.16, s * 0.16);
        p.setBrush(face);
        p.drawRoundedRect(QRectF(s * 0.22, s * 0.32, s * 0.56, s * 0.44), s * 0.1, s * 0.1);
        p.setBrush(shell.darker(150));
        p.drawEllipse(QPointF(s * 0.38, s * 0.5), s * 0.065, s * 0.065);
        p.drawEllipse(QPointF(s * 0.62, s * 0.5), s * 0.065, s * 0.065);
        p.setPen(QPen(shell.darker(150), s * 0.035, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at 200° and spans 140°, ending at
        // 340°, across the lower part.
        p.drawArc(QRectF(s * 0.4, s * 0.54, s * 0.2, s * 0.12), 200 * 16, 140 * 16);
        p.end();
        return Png(image);
    }();
    return picture;
}

QByteArray DrawnPictures::Cover(std::string_view seed) {
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray(seed.data(), static_cast<qsizetype>(seed.size())), QCryptographicHash::Sha1);
    // The first two hash bytes form a 16-bit number taken mod 360: bytes 0x01 and 0x2C give 300,
    // so the hue is 300.
    const int hue =
        (static_cast<unsigned char>(hash[0]) << 8 | static_cast<unsigned char>(hash[1])) % 360;
    const QColor sleeve = QColor::fromHsv(hue, 110, 200);
    // The label takes the opposite hue, 180° away on the colour wheel.
    const QColor label = QColor::fromHsv((hue + 180) % 360, 170, 230);

    const int s = kCoverSize;
    // No alpha channel is needed, since fillRect paints every pixel first.
    QImage image(s, s, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, s, s);
    background.setColorAt(0, sleeve.lighter(125));
    background.setColorAt(1, sleeve.darker(140));
    p.fillRect(image.rect(), background);

    const QPointF centre(s / 2.0, s / 2.0);
    const double r = s * 0.42;
    QRadialGradient disc(centre, r);
    disc.setColorAt(0, QColor(0x30, 0x33, 0x3a));
    disc.setColorAt(1, QColor(0x0c, 0x0d, 0x10));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(centre, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1.2));
    // Grooves run from 45% to under 97% of the disc radius in steps of 6%, which makes nine rings
    // (45% up to 93%).
    for (double g = r * 0.45; g < r * 0.97; g += r * 0.06)
        p.drawEllipse(centre, g, g);
    p.setPen(Qt::NoPen);
    p.setBrush(label);
    // The label covers a third of the disc; the small light circle after it is the spindle hole.
    p.drawEllipse(centre, r * 0.33, r * 0.33);
    p.setBrush(QColor(0xf4, 0xf4, 0xf4));
    p.drawEllipse(centre, r * 0.05, r * 0.05);
    p.end();
    return Png(image);
}

}  // namespace vinylo::catalog
