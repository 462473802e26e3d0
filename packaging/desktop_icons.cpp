// Draws the desktop icons of the client and the server into FOLDER, in the
// hicolor theme's layout (FOLDER/<n>x<n>/apps/vinylo-client.png ...):
//   vinylo_desktop_icons FOLDER
// Both are the programs' record logo with a badge: a chat bubble with a note
// for the client, a loudspeaker for the server.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "ui/palette.h"
#include "ui/skin.h"

namespace {

using namespace vinylo;

// Each size gets a client and a server icon in its own FOLDER/<n>x<n>/apps folder.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The badge's disc, bottom right over the record, and the square its glyph
// is drawn in.
QRectF Badge(QPainter& painter, double s, QColor colour) {
    // The disc runs from 0.46·s to s on both axes (0.46 + 0.54 = 1), so it is flush with the
    // bottom-right corner; at s = 64 it spans 29.44 to 64.
    const QRectF disc(s * 0.46, s * 0.46, s * 0.54, s * 0.54);
    // The outline is s/32 wide but never under 1 px: at 16 px, 0.5 becomes 1.
    painter.setPen(QPen(Qt::white, std::max(1.0, s / 32.0)));
    painter.setBrush(colour);
    // Shrinking by s/64, half the pen width, keeps the centred outline inside the disc's square
    // and so inside the image.
    painter.drawEllipse(disc.adjusted(s / 64.0, s / 64.0, -s / 64.0, -s / 64.0));
    // 24 % off each side leaves the middle 52 %: at s = 64 a square of about 18 px.
    return disc.adjusted(disc.width() * 0.24, disc.height() * 0.24, -disc.width() * 0.24,
                         -disc.height() * 0.24);
}

void ChatGlyph(QPainter& painter, const QRectF& r) {
    QPainterPath bubble;
    // The bubble's body takes the top 78 %; the tail reaches into the rest.
    const QRectF body(r.left(), r.top(), r.width(), r.height() * 0.78);
    bubble.addRoundedRect(body, r.width() * 0.22, r.width() * 0.22);
    QPainterPath tail;
    // The tail starts 1 px inside the body so that the union leaves no seam between them.
    tail.moveTo(r.left() + r.width() * 0.22, body.bottom() - 1);
    tail.lineTo(r.left() + r.width() * 0.12, r.bottom());
    tail.lineTo(r.left() + r.width() * 0.48, body.bottom() - 1);
    tail.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(bubble.united(tail));
    // A note inside.
    painter.setBrush(ui::palette::kAccentDark);
    // The note's head sits left of the stem and low in the body, and the flag runs right from the
    // stem's top.
    const double stem = r.left() + r.width() * 0.58;
    painter.drawEllipse(QPointF(stem - r.width() * 0.1, body.bottom() - body.height() * 0.3),
                        r.width() * 0.12, r.width() * 0.1);
    painter.drawRect(
        QRectF(stem, body.top() + body.height() * 0.2, r.width() * 0.06, body.height() * 0.52));
    painter.drawRect(
        QRectF(stem, body.top() + body.height() * 0.2, r.width() * 0.2, body.height() * 0.12));
}

void SpeakerGlyph(QPainter& painter, const QRectF& r) {
    QPainterPath cone;
    cone.moveTo(r.left(), r.top() + r.height() * 0.35);
    cone.lineTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.35);
    cone.lineTo(r.left() + r.width() * 0.52, r.top() + r.height() * 0.08);
    cone.lineTo(r.left() + r.width() * 0.52, r.top() + r.height() * 0.92);
    cone.lineTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.65);
    cone.lineTo(r.left(), r.top() + r.height() * 0.65);
    cone.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(cone);
    // Two sound waves.
    painter.setBrush(Qt::NoBrush);
    QPen wave(Qt::white, std::max(1.0, r.width() * 0.09), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(wave);
    const QPointF centre(r.left() + r.width() * 0.5, r.center().y());
    // Wave radii of 22 % and 42 % of the glyph width: about 4 and 7.6 px for an 18 px glyph.
    for (double radius : {r.width() * 0.22, r.width() * 0.42}) {
        // Angles are in sixteenths of a degree: a 90° arc from −45°, opening to the right of the
        // cone.
        painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                        -45 * 16, 90 * 16);
    }
}

QImage Icon(int size, bool server) {
    // Filled transparent so that everything outside the record and the badge stays see-through in
    // the PNG.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // The record, a little smaller, so the badge overlaps its edge.
    painter.drawImage(QRectF(0, 0, s * 0.86, s * 0.86), ui::skin::LogoImage(size));
    const QRectF glyph =
        Badge(painter, s, server ? QColor(0xe0, 0x6a, 0x3d) : ui::palette::kAccent);
    if (server)
        SpeakerGlyph(painter, glyph);
    else
        ChatGlyph(painter, glyph);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: vinylo_desktop_icons FOLDER\n", stderr);
        return 2;
    }
    // Without a set platform the tool draws offscreen, so it runs with no display; a platform
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int size : kSizes) {
        // `%2` appears twice and one arg fills both: folder "out", size 48 gives "out/48x48/apps".
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(apps))
            return 1;
        // The server icon is not tried when the client's fails; sizes already written stay on
        // disk.
        if (!Icon(size, false).save(apps + QStringLiteral("/vinylo-client.png")) ||
            !Icon(size, true).save(apps + QStringLiteral("/vinylo-server.png"))) {
            std::fprintf(stderr, "vinylo_desktop_icons: cannot write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
