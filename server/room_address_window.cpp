/*
 * Builds a dialog that stacks a heading, a QR code, the address as selectable text and a hint. The
 * constructor lays out empty code and address labels; SetAddress fills both and then fixes the
 * window's size to fit the new content.
 */
#include "server/room_address_window.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/palette.h"
#include "ui/qr_code.h"
#include "ui/skin.h"

namespace vinylo::server {

// Qt::Dialog gives the widget a dialog window of its own even when it has a parent.
RoomAddressWindow::RoomAddressWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("扫码点歌窗口"));
    setWindowTitle(QStringLiteral("手机扫码点歌"));
    setWindowIcon(ui::skin::ProgramIcon());
    setFont(ui::skin::ControlFont());
    // The window's background is filled white, behind the QR code and the labels.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    auto* heading = new QLabel(QStringLiteral("手机扫一扫，进入聊天室点歌"), this);
    QFont headingFont = ui::skin::CaptionFont();
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kAccentDark));
    heading->setAlignment(Qt::AlignCenter);
    // Plain text format keeps every label's text from being read as rich text.
    heading->setTextFormat(Qt::PlainText);

    qrCode_ = new QLabel(this);
    qrCode_->setObjectName(QStringLiteral("二维码"));
    qrCode_->setAlignment(Qt::AlignCenter);
    qrCode_->setTextFormat(Qt::PlainText);

    addressText_ = new QLabel(this);
    addressText_->setObjectName(QStringLiteral("房间地址"));
    addressText_->setAlignment(Qt::AlignCenter);
    addressText_->setTextFormat(Qt::PlainText);
    addressText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont addressFont = ui::skin::CaptionFont();
    addressFont.setPixelSize(15);
    addressText_->setFont(addressFont);
    addressText_->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kSelectionText));

    auto* hint = new QLabel(
        QStringLiteral("手机连上和这台电脑相同的 Wi-Fi，\n用相机扫码或在浏览器里打开上面的地址"),
        this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setTextFormat(Qt::PlainText);
    hint->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kQuietText));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(qrCode_);
    layout->addWidget(addressText_);
    layout->addWidget(hint);
}

void RoomAddressWindow::SetAddress(const QString& address) {
    address_ = address;
    // The address's UTF-8 bytes are encoded, and each module is drawn kQrModulePixels (8) pixels
    // wide.
    const QImage code = ui::QrCode::Encode(address.toUtf8()).ToImage(kQrModulePixels);
    qrCode_->setPixmap(QPixmap::fromImage(code));
    // The minimum size keeps the layout from shrinking the label below the code's image.
    qrCode_->setMinimumSize(code.size());
    addressText_->setText(address);
    // adjustSize first lets the layout take in the new code and text; fixing the window at that
    // size hint then lets a longer address grow the window, while the user cannot resize it.
    adjustSize();
    setFixedSize(sizeHint());
}

}  // namespace vinylo::server
