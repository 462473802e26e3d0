/*
 * A small fixed-size window where the user types an avatar address. The change button emits
 * changeRequested with the field's text, the link label emits galleryRequested, and closing the
 * window deletes it. paintEvent draws a white background, a panel band under the buttons that
 * holds the hint, and a faded logo in the band's lower-right corner.
 */
#include "client/avatar_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "client/client_texts.h"
#include "ui/click_label.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/skin.h"
#include "ui/skin_button.h"

namespace vinylo::client {
namespace {

using ui::Placed;

// The band under the buttons that holds the hint.
constexpr int kBandTop = 106;
// The logo is drawn 24 pixels square, 12 pixels from the right edge and 8 from the bottom.
constexpr int kLogoSize = 24;

}  // namespace

// CustomizeWindowHint together with only the title and close hints leaves no minimise or maximise
// button.
AvatarWindow::AvatarWindow(const QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint) {
    // The window has no parent, so WA_DeleteOnClose is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf16(texts::kAvatarWindowCaption));
    setWindowIcon(ui::skin::ProgramIcon());
    setFixedSize(kSize);
    setFont(ui::skin::ControlFont());
    setStyleSheet(ui::skin::ControlStyleSheet());

    example_ = Placed(new QLabel(QString::fromUtf16(texts::kAvatarAddressExample), this),
                      QStringLiteral("透明标签2"), QRect(22, 5, 368, 16));
    example_->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kQuietText));

    address_ = Placed(new QLineEdit(this), QStringLiteral("头像地址"), QRect(16, 24, 344, 32));
    address_->setClearButtonEnabled(true);

    change_ = Placed(new ui::SkinButton(QString::fromUtf16(texts::kChangeAvatar), this),
                     QStringLiteral("修改头像"), QRect(128, 64, 120, 40));
    connect(change_, &QPushButton::clicked, this,
            [this] { emit changeRequested(address_->text()); });

    galleryLink_ = Placed(new ui::ClickLabel(QString::fromUtf16(texts::kAvatarGalleryLink), this),
                          QStringLiteral("透明标签3"), QRect(272, 70, 88, 32));
    galleryLink_->setAlignment(Qt::AlignCenter);
    galleryLink_->setCursor(Qt::PointingHandCursor);
    galleryLink_->setToolTip(QString::fromUtf16(kGalleryUrl));
    galleryLink_->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kAccent));
    connect(galleryLink_, &ui::ClickLabel::leftPressed, this, &AvatarWindow::galleryRequested);

    hint_ = Placed(new QLabel(QString::fromUtf16(texts::kAvatarAddressHint), this),
                   QStringLiteral("透明标签1"), QRect(8, 111, 368, 16));
    hint_->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kQuietText));

    // The window opens at kOffset from the main window's frame corner. Without a main window it
    // keeps the default placement.
    if (mainWindow)
        move(mainWindow->frameGeometry().topLeft() + kOffset);
    address_->setFocus(Qt::OtherFocusReason);
}

void AvatarWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The hint sits on a quiet band, signed with the logo in its corner.
    const QRect band(0, kBandTop, width(), height() - kBandTop);
    painter.fillRect(band, ui::palette::kPanel);
    painter.setPen(ui::palette::kDivider);
    painter.drawLine(band.topLeft(), band.topRight());
    // The opacity is set after the fills, so only the logo is faded.
    painter.setOpacity(0.55);
    painter.drawImage(QPoint(width() - kLogoSize - 12, height() - kLogoSize - 8),
                      ui::skin::LogoImage(kLogoSize));
}

}  // namespace vinylo::client
