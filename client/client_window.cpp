/*
 * Builds the client's main window as children with fixed geometry: a page holder with a tab widget
 * whose tabs are hidden, a side bar laid over its left part, and labels and an edit box placed
 * outside the window that mirror settings and room values. Construction order matters, because
 * later siblings stack above earlier ones and ShowPage needs the pages, tab buttons and marker to
 * exist already. ClientSettings signals keep the avatar, nickname, avatar address and search
 * endpoint current. Tab clicks go through ShowPage, which switches the page and moves the marker
 * together.
 */
#include "client/client_window.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include "client/chat_page.h"
#include "client/client_models.h"
#include "client/client_skin.h"
#include "client/room_state.h"
#include "client/search/requested_songs_page.h"
#include "client/search/search_page.h"
#include "platform/gbk_text.h"
#include "ui/click_label.h"
#include "ui/frameless_window.h"
#include "ui/image_button.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/skin.h"

namespace vinylo::client {
namespace {

using ui::Placed;

ui::MainWindowShell::Options ShellOptions(bool trayAvailable) {
    // A thin light outline; minimising only minimises.
    return {.shadowColour = QColor(208, 208, 208),
            .shadowSize = 2,
            .minimiseHidesToTray = false,
            .trayAvailable = trayAvailable};
}

// Where the marker stands beside each page's button.
constexpr int kChatButtonTop = 159;
constexpr int kSearchButtonTop = 209;
constexpr int kRequestedButtonTop = 259;

// At x = −2 and 121 wide, a tab covers x −2 to 118, stopping just short of the dark edge
// SideBarImage draws at x = 119.
QAbstractButton* MakeTab(QWidget* bar, QButtonGroup* group, const QString& name, int top,
                         const QString& caption, skin::PageGlyph glyph) {
    auto* button = Placed(new ui::ImageButton(skin::SideTabPainter(caption, glyph), bar), name,
                          QRect(-2, top, 121, 50));
    // The caption is stored as the button's text too; the painter draws its own captured copy.
    button->setText(caption);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    // The group is exclusive by default, so checking one tab unchecks the others.
    group->addButton(button);
    return button;
}

}  // namespace

ClientWindow::ClientWindow(ClientModels& models, bool trayAvailable, QWidget* parent)
    : MainWindowShell(kSize, ShellOptions(trayAvailable), parent),
      trayIconFile_(skin::ProgramIconFile()) {
    setWindowTitle(QStringLiteral("Vinylo客户端"));
    setWindowIcon(ui::skin::ProgramIcon());
    setFont(ui::skin::ControlFont());
    setStyleSheet(ui::skin::ControlStyleSheet());
    move(kPosition);

    // The pages first: the side bar lies over the left of their holder.
    BuildPages(models);
    BuildSideBar(models.settings);
    // Comes after the side bar and pages; it only adds the off-window mirrors.
    BuildStorage(models.settings, models.room);
    // Last, because it needs pages_, all three tabs and marker_.
    ShowPage(kChatPage);
}

ClientWindow::~ClientWindow() = default;

void ClientWindow::BuildSideBar(ClientSettings& settings) {
    auto* bar = Placed(new QLabel(this), QStringLiteral("外形框3"), QRect(0, 0, 120, 584));
    bar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bar->setPixmap(QPixmap::fromImage(skin::SideBarImage(bar->size())));
    AddDragArea(bar);

    avatar_ = Placed(new ui::ClickLabel(bar), QStringLiteral("图片框1"), QRect(28, 40, 65, 65));
    avatar_->setAlignment(Qt::AlignCenter);
    avatar_->setToolTip(QStringLiteral("双击修改头像"));
    avatar_->setCursor(Qt::PointingHandCursor);
    // Shows the current picture now and then follows every change.
    ShowAvatar(settings.avatarPicture());
    connect(&settings, &ClientSettings::avatarPictureChanged, this, &ClientWindow::ShowAvatar);

    nicknameLabel_ = Placed(new QLabel(settings.nickname(), bar), QStringLiteral("姓名标签"),
                            QRect(13, 108, 96, 32));
    nicknameLabel_->setAlignment(Qt::AlignCenter);
    nicknameLabel_->setStyleSheet(QStringLiteral("color: white;"));
    nicknameLabel_->setFont(ui::skin::CaptionFont());
    connect(&settings, &ClientSettings::nicknameChanged, nicknameLabel_, &QLabel::setText);

    auto* group = new QButtonGroup(this);
    chatTab_ = MakeTab(bar, group, QStringLiteral("聊天室按钮"), kChatButtonTop,
                       QStringLiteral("聊天室"), skin::PageGlyph::Chat);
    searchTab_ = MakeTab(bar, group, QStringLiteral("在线点歌按钮"), kSearchButtonTop,
                         QStringLiteral("在线点歌"), skin::PageGlyph::Search);
    requestedTab_ = MakeTab(bar, group, QStringLiteral("已点歌曲按钮"), kRequestedButtonTop,
                            QStringLiteral("已点歌曲"), skin::PageGlyph::Requested);
    // Clicks go through ShowPage rather than through the group alone, so the marker moves with the
    // page.
    connect(chatTab_, &QAbstractButton::clicked, this, [this] { ShowPage(kChatPage); });
    connect(searchTab_, &QAbstractButton::clicked, this, [this] { ShowPage(kSearchPage); });
    connect(requestedTab_, &QAbstractButton::clicked, this, [this] { ShowPage(kRequestedPage); });

    // A 4 px strip at the bar's left edge, starting beside the chat button.
    marker_ = Placed(new QWidget(bar), QStringLiteral("图片框9"), QRect(0, kChatButtonTop, 4, 50));
    marker_->setAutoFillBackground(true);
    QPalette markerPalette = marker_->palette();
    markerPalette.setColor(QPalette::Window, ui::palette::kAccentLight);
    marker_->setPalette(markerPalette);

    trayPicture_ = Placed(new QLabel(bar), QStringLiteral("图片框3"), QRect(46, 421, 30, 27));
    trayPicture_->setAlignment(Qt::AlignCenter);
    QImage icon;
    // The tray picture is decoded from the same ICO bytes. If they are empty or unreadable, icon
    // stays null and the label ends up with an empty pixmap.
    icon.loadFromData(trayIconFile_, "ICO");
    trayPicture_->setPixmap(
        QPixmap::fromImage(icon.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)));

    auto* version = Placed(new QLabel(QStringLiteral("Vinylo客户端\r\nV3.0"), bar),
                           QStringLiteral("透明标签4"), QRect(17, 455, 88, 23));
    version->setAlignment(Qt::AlignCenter);
    QFont small = ui::skin::ControlFont();
    small.setPixelSize(10);
    version->setFont(small);
    version->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 150);"));
}

void ClientWindow::BuildPages(ClientModels& models) {
    auto* holder = Placed(new ui::ShapeBox(Qt::transparent, this), QStringLiteral("外形框1"),
                          QRect(60, 0, 860, 688));
    // The holder starts at window x 60 and the pages 58 px into it, at window x 118, so the 120 px
    // bar covers their left 2 px.
    pages_ = Placed(new QTabWidget(holder), QStringLiteral("选择夹1"), QRect(58, 0, 770, 640));
    // The side bar switches the pages; the tabs themselves are not shown.
    pages_->tabBar()->hide();
    pages_->setDocumentMode(true);
    pages_->setStyleSheet(QStringLiteral("QTabWidget::pane { border: none; }"));
    // The addTab order fixes the indices at chat 0, requested 1, search 2, which must match the
    // Page values that ShowPage passes straight to setCurrentIndex.
    chatPage_ = new ChatPage(*this, models.settings, models.room);
    requestedPage_ = new RequestedSongsPage(*this, models.requestedSongs);
    searchPage_ = new SearchPage(*this, models.searchResults);
    pages_->addTab(chatPage_, QStringLiteral("聊天室"));
    pages_->addTab(requestedPage_, QStringLiteral("已点歌曲"));
    pages_->addTab(searchPage_, QStringLiteral("在线点歌"));
}

void ClientWindow::BuildStorage(ClientSettings& settings, RoomState& room) {
    // Beyond the window's edges, as designed: views of values kept elsewhere.
    auto* avatarUrl = Placed(new QLabel(settings.avatarUrl(), this), QStringLiteral("标签1"),
                             QRect(64, 688, 464, 24));
    connect(&settings, &ClientSettings::avatarUrlChanged, avatarUrl, &QLabel::setText);
    // Empty until the room reports an address; the bytes arrive GBK-encoded and are decoded for
    // display.
    auto* ownAddress = Placed(new QLabel(this), QStringLiteral("标签2"), QRect(632, 712, 152, 24));
    connect(&room, &RoomState::ownAddressChanged, ownAddress,
            [ownAddress](const QByteArray& address) {
                ownAddress->setText(platform::FromGbk(address));
            });
    endpointEdit_ = Placed(new QLineEdit(settings.searchEndpoint(), this),
                           QStringLiteral("编辑框2"), QRect(64, 712, 256, 30));
    // Only the user's edits set it: the box showing the followed address
    // must not pin it.
    connect(endpointEdit_, &QLineEdit::textEdited, &settings, &ClientSettings::SetSearchEndpoint);
    // The equality test skips setText when the change came from the user's own typing, which keeps
    // the cursor in place. setText does not emit textEdited, so a followed address never pins the
    // endpoint.
    connect(&settings, &ClientSettings::searchEndpointChanged, endpointEdit_,
            [this](const QString& url) {
                if (endpointEdit_->text() != url)
                    endpointEdit_->setText(url);
            });
}

// Empty bytes skip decoding, and bytes that fail to decode also leave picture null; both clear the
// label. Otherwise the picture is fitted into the 65 x 65 label keeping its aspect, so 100 x 50
// becomes about 65 x 32.
void ClientWindow::ShowAvatar(const QByteArray& bytes) {
    QImage picture;
    if (!bytes.isEmpty())
        picture.loadFromData(bytes);
    if (picture.isNull()) {
        avatar_->clear();
        return;
    }
    avatar_->setPixmap(QPixmap::fromImage(
        picture.scaled(avatar_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ClientWindow::ShowPage(Page page) {
    // The Page value is the tab index, as set by the addTab order.
    pages_->setCurrentIndex(page);
    int top = kChatButtonTop;
    QAbstractButton* button = chatTab_;
    if (page == kSearchPage) {
        top = kSearchButtonTop;
        button = searchTab_;
    } else if (page == kRequestedPage) {
        top = kRequestedButtonTop;
        button = requestedTab_;
    }
    marker_->move(0, top);
    // setChecked does not emit clicked, so this does not re-enter ShowPage; the exclusive group
    // unchecks the other tabs.
    button->setChecked(true);
}

}  // namespace vinylo::client
