/*
 * Builds the chat room page at fixed positions, placing each widget under a name with ui::Placed
 * on a white background. The band holds the announcement and the settings, minimise and close
 * buttons. Below it sit the chat host and the input area, with the settings panel on top. The
 * constructor then keeps the announcement and the send controls in step with RoomState.
 */
#include "client/chat_page.h"

#include <QLabel>
#include <QTextEdit>

#include "client/client_skin.h"
#include "client/room_state.h"
#include "client/settings_panel.h"
#include "ui/frameless_window.h"
#include "ui/image_button.h"
#include "ui/main_window_shell.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/skin.h"
#include "ui/skin_button.h"

namespace vinylo::client {
namespace {

using ui::Placed;

}  // namespace

ChatPage::ChatPage(ui::MainWindowShell& shell, ClientSettings& settings, RoomState& room,
                   QWidget* parent)
    : QWidget(parent) {
    // An 810 x 560 background; every other widget is positioned in its coordinates.
    auto* background =
        Placed(new ui::ShapeBox(Qt::white, this), QStringLiteral("外形框2"), QRect(0, 0, 810, 560));
    // BuildBand creates announcement_, which is used further down, so it must run first.
    BuildBand(shell, background);

    // The chat host and input area are created before the settings panel. A later child of the
    // same parent is stacked above earlier ones, which lets the panel cover them.
    chatHost_ = Placed(new QWidget(background), QStringLiteral("聊天框"), QRect(3, 67, 576, 302));
    BuildInputArea(background);
    // Over the chat view and the input area when open.
    panel_ = new SettingsPanel(settings, room, background);

    // The current announcement is set first; the connection then carries later changes.
    announcement_->setText(room.announcement());
    connect(&room, &RoomState::announcementChanged, announcement_, &QLabel::setText);
    // When muted, the text stays in the input but cannot be edited or sent.
    connect(&room, &RoomState::mutedChanged, this, [this](bool muted) {
        send_->setEnabled(!muted);
        input_->setReadOnly(muted);
    });
}

void ChatPage::BuildBand(ui::MainWindowShell& shell, QWidget* background) {
    // The band's picture is rendered at the band's own size, 579 x 63.
    auto* band = Placed(new QLabel(background), QStringLiteral("图片框2"), QRect(1, 0, 579, 63));
    band->setPixmap(QPixmap::fromImage(skin::PageBandImage(band->size())));
    settingsButton_ = Placed(new ui::ImageButton(ui::PaintSettingsGlyph, band),
                             QStringLiteral("设置按钮"), QRect(545, 32, 26, 26));
    settingsButton_->setToolTip(QStringLiteral("设置"));
    settingsButton_->setCursor(Qt::PointingHandCursor);
    shell.AddMinimiseButton(band, QStringLiteral("最小化按钮"), QRect(510, 0, 34, 26));
    // The close button is a child of the background, not the band. Because it is created after the
    // band, it lies over the band's right end.
    shell.AddCloseButton(background, QStringLiteral("关闭按钮"), QRect(546, 0, 34, 26));

    announcement_ =
        Placed(new QLabel(background), QStringLiteral("群名称"), QRect(31, 25, 297, 26));
    announcement_->setAttribute(Qt::WA_TranslucentBackground);
    QFont font = ui::skin::CaptionFont();
    font.setPixelSize(14);
    announcement_->setFont(font);
    announcement_->setStyleSheet(QStringLiteral("color: white;"));
    shell.AddDragArea(band, {announcement_});
}

void ChatPage::BuildInputArea(QWidget* background) {
    // Starts at y 378, just below the chat host, which ends at 369.
    auto* area = Placed(new ui::ShapeBox(ui::palette::kPanel, background),
                        QStringLiteral("外形框7"), QRect(-1, 378, 596, 124));
    area->SetBorderColour(ui::palette::kBorder);
    emoticonButton_ = Placed(new ui::ImageButton(skin::PaintEmoticonGlyph, area),
                             QStringLiteral("表情按钮"), QRect(20, 6, 24, 24));
    emoticonButton_->setToolTip(QStringLiteral("表情"));
    cutSong_ = Placed(new ui::SkinButton(QStringLiteral("切歌"), area), QStringLiteral("切歌"),
                      QRect(53, 7, 59, 22));
    pictureButton_ = Placed(new ui::ImageButton(skin::PaintPictureGlyph, area),
                            QStringLiteral("图片按钮"), QRect(195, 6, 24, 24));
    pictureButton_->setToolTip(QStringLiteral("发送图片"));
    for (ui::ImageButton* button : {emoticonButton_, pictureButton_})
        button->setCursor(Qt::PointingHandCursor);

    input_ = Placed(new QTextEdit(area), QStringLiteral("超级编辑框2"), QRect(22, 35, 433, 72));
    // Only plain text is accepted, and Tab moves focus instead of inserting a tab.
    input_->setAcceptRichText(false);
    input_->setTabChangesFocus(true);
    send_ = Placed(new ui::SkinButton(QStringLiteral("发送信息\r\n(ENTER)"), area),
                   QStringLiteral("发送信息"), QRect(465, 35, 108, 72));
}

}  // namespace vinylo::client
