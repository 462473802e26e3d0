/*
 * Builds the server's window over a ServerRoom that the caller keeps alive. The constructor places
 * every control, then BuildComponents hands the operator's controls to OperatorCommands and
 * connects the room's signals to the views. Chat relayed by the registry and the room's notices go
 * into the ChatLog. The queue's status and song starts fill the bottom label and the hidden line
 * edits. The tray menu opens from the tray icon and from a right-click on the logo, and the close
 * button, the window system's close and the quit action all end in quitRequested.
 */
#include "server/server_window.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>

#include "platform/player.h"
#include "platform/system_tray_icon.h"
#include "server/chat_log.h"
#include "server/connection_registry.h"
#include "server/online_users_model.h"
#include "server/operator_commands.h"
#include "server/party_rules_panel.h"
#include "server/room_address_window.h"
#include "server/server_room.h"
#include "server/song_queue.h"
#include "server/song_queue_model.h"
#include "ui/image_button.h"
#include "ui/list_view.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/plain_text.h"
#include "ui/player_control_bar.h"
#include "ui/skin.h"
#include "ui/skin_button.h"

namespace vinylo::server {
namespace {

using ui::Placed;

// Rich text is refused, so pasted formatting is dropped. The starting text is set as plain text,
// not read as HTML.
QTextEdit* RichEdit(QWidget* parent, const QString& name, QRect geometry, const QString& text) {
    auto* edit = Placed(new QTextEdit(parent), name, geometry);
    edit->setAcceptRichText(false);
    edit->setPlainText(text);
    return edit;
}

// The translucent background lets the title image or the white shape beneath show through the
// label.
QLabel* TransparentLabel(QWidget* parent, const QString& name, QRect geometry,
                         const QString& text) {
    auto* label = Placed(new QLabel(text, parent), name, geometry);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Built once, on the first call, and shared by every later call.
const QString& TrayTip() {
    static const QString tip = QStringLiteral("局域网点歌服务端！");
    return tip;
}

// An explicit trayAvailable in the options wins; when unset, the system tray is asked.
ui::MainWindowShell::Options ShellOptions(const ServerWindowOptions& options) {
    return {
        .shadowColour = QColor(128, 128, 128),
        .shadowSize = std::nullopt,
        .minimiseHidesToTray = true,
        .trayAvailable =
            options.trayAvailable.value_or(platform::SystemTrayIcon::IsSystemTrayAvailable()),
    };
}

}  // namespace

// The build steps depend on order. BuildMenus connects to onlineUsers_ from BuildLists.
// BuildComponents reads controls that every earlier step filled. The rules panel needs
// settingsButton_ from BuildTitleArea. It is also created after the announcement column, so as a
// later sibling it is drawn over those widgets.
ServerWindow::ServerWindow(ServerRoom& room, ServerWindowOptions options, QWidget* parent)
    : MainWindowShell(kSize, ShellOptions(options), parent),
      room_(room),
      tray_(new platform::SystemTrayIcon(this)),
      configFile_(options.configFile) {
    setWindowTitle(QStringLiteral("Vinylo服务端"));
    setWindowIcon(ui::skin::ProgramIcon());
    setFont(ui::skin::ControlFont());
    setStyleSheet(ui::skin::ControlStyleSheet());

    auto* background =
        Placed(new ui::ShapeBox(Qt::white, this), QStringLiteral("外形框1"), QRect(0, 0, 625, 528));
    background->SetBorderColour(ui::palette::kWindowBorder);
    BuildTitleArea(background);
    BuildLists();
    BuildAnnouncementColumn();
    BuildBottomRow(background, options.snapcast);
    BuildMenus();
    // Over the announcement column when open.
    rulesPanel_ = new PartyRulesPanel(room_.rules(), configFile_, this);
    connect(settingsButton_, &QAbstractButton::clicked, rulesPanel_, &PartyRulesPanel::Toggle);

    BuildComponents();

    connect(this, &MainWindowShell::closeButtonClicked, this, &ServerWindow::quitRequested);
    connect(this, &MainWindowShell::closedByWindowSystem, this, &ServerWindow::quitRequested);
    // The icon is shown only when a tray exists; its left click toggles the window.
    if (trayAvailable()) {
        tray_->Show(ui::skin::ProgramIcon(), TrayTip(), trayMenu_);
    }
    connect(tray_, &platform::TrayIcon::leftClicked, this, &ServerWindow::ToggleFromTray);
}

// Defined here, where ChatLog is a complete type, so the unique_ptr can delete it.
ServerWindow::~ServerWindow() = default;

// Runs after all Build steps, because OperatorCommands is given every control pointer, including
// the kick menu's actions.
void ServerWindow::BuildComponents() {
    chatLog_ = std::make_unique<ChatLog>(chatLogEdit_);
    operatorCommands_ = new OperatorCommands(
        OperatorCommands::Controls{
            .operatorName = operatorName_,
            .operatorInput = operatorInput_,
            .announcement = announcement_,
            .sendMessage = sendMessage_,
            .updateAnnouncement = updateAnnouncement_,
            .clearChat = clearChat_,
            .onlineUsers = onlineUsers_,
            .kick = kick_,
            .mute = mute_,
            .unmute = unmute_,
            .songQueue = songQueue_,
            .cutSong = cutSong_,
            .deleteSelected = deleteSelected_,
            .clearQueue = clearQueue_,
        },
        room_.registry(), room_.queue(), *chatLog_, this);

    connect(&room_.registry(), &ConnectionRegistry::chatRelayed, this,
            [this](const QString& header, const QString& body) {
                chatLog_->AppendChatLog(header, ChatLog::kRelayHeaderColour, body);
                // Keeps the reply box ready after a relayed line unless the operator is typing
                // elsewhere.
                ReturnFocusToOperatorInput();
            });
    connect(&room_, &ServerRoom::notice, this, [this](const QString& header, const QString& body) {
        chatLog_->AppendChatLog(header, ChatLog::kNoticeHeaderColour, body);
    });
    connect(&room_.queue(), &SongQueue::statusChanged, this, &ServerWindow::ShowStatus);
    connect(&room_.queue(), &SongQueue::songStarted, this, &ServerWindow::ShowLatestStart);
    // The queue may already hold a status (for example a player-unavailable line) set before this
    // connection existed. Shown here, it is not lost.
    if (!room_.queue().statusText().isEmpty())
        ShowStatus();
}

// The text is cut to the label's current width, ending in an ellipsis when it is too long. The
// tooltip carries the full detail.
void ServerWindow::ShowStatus() {
    const SongQueue& queue = room_.queue();
    QLabel& label = *nowPlayingLabel_;
    label.setText(
        label.fontMetrics().elidedText(queue.statusText(), Qt::ElideRight, label.width()));
    label.setToolTip(ui::PlainToolTip(queue.statusDetail()));
}

// Runs on every songStarted, so the hidden edits hold the latest start's line and cover URL even
// when they repeat.
void ServerWindow::ShowLatestStart() {
    nowPlayingEdit_->setText(room_.queue().nowPlayingLine());
    coverEdit_->setText(room_.queue().coverUrl());
}

// An empty address hides the button, so ShowRoomAddress("") takes the QR entry away again.
void ServerWindow::ShowRoomAddress(const QString& pageAddress) {
    roomAddressWindow_->SetAddress(pageAddress);
    roomAddressButton_->setToolTip(pageAddress);
    roomAddressButton_->setVisible(!pageAddress.isEmpty());
}

void ServerWindow::ReturnFocusToOperatorInput() {
    // The operator's reply box gets the focus after each relayed line, unless
    // the operator is typing somewhere else (the announcement, the name).
    QWidget* focused = QApplication::focusWidget();
    // Read-only edits such as the chat log do not count as typing, so a click into the log still
    // sends focus back. With no focused widget both casts give null and the reply box takes the
    // focus.
    const auto* textEdit = qobject_cast<QTextEdit*>(focused);
    const auto* lineEdit = qobject_cast<QLineEdit*>(focused);
    const bool typingElsewhere =
        focused != operatorInput_ &&
        ((textEdit && !textEdit->isReadOnly()) || (lineEdit && !lineEdit->isReadOnly()));
    if (!typingElsewhere)
        operatorInput_->setFocus(Qt::OtherFocusReason);
}

// The title area is 168 high but its image only 49. Top-left alignment keeps the image in the band
// and leaves the rest blank.
void ServerWindow::BuildTitleArea(QWidget* background) {
    auto* titleArea =
        Placed(new QLabel(background), QStringLiteral("图片框1"), QRect(0, 0, 625, 168));
    titleArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleArea->setPixmap(QPixmap::fromImage(ui::skin::TitleBarImage(QSize(625, 49))));

    auto* logo = Placed(new QLabel(titleArea), QStringLiteral("图片框2"), QRect(15, 15, 24, 24));
    logo->setPixmap(QPixmap::fromImage(ui::skin::LogoImage(24)));
    // Right presses on the logo reach eventFilter, which opens the tray menu there.
    logo->installEventFilter(this);
    logo_ = logo;

    auto* title = TransparentLabel(titleArea, QStringLiteral("透明标签1"), QRect(47, 14, 121, 24),
                                   QStringLiteral("Vinylo服务端"));
    title->setFont(ui::skin::TitleFont());
    title->setStyleSheet(QStringLiteral("color: white;"));

    // Not a designed control: it sits in the empty middle of the title band,
    // hidden until the room has an address for phones.
    roomAddressButton_ = Placed(new QPushButton(QStringLiteral("手机扫码点歌"), titleArea),
                                QStringLiteral("扫码点歌"), QRect(384, 13, 110, 24));
    roomAddressButton_->setCursor(Qt::PointingHandCursor);
    roomAddressButton_->setStyleSheet(
        QStringLiteral("QPushButton#扫码点歌 { color: white; background: rgba(255, 255, 255, 28);"
                       " border: 1px solid rgba(255, 255, 255, 110); border-radius: 12px; }"
                       "QPushButton#扫码点歌:hover { background: rgba(255, 255, 255, 60); }"
                       "QPushButton#扫码点歌:pressed { background: rgba(255, 255, 255, 90); }"));
    roomAddressButton_->hide();
    roomAddressWindow_ = new RoomAddressWindow(this);
    connect(roomAddressButton_, &QPushButton::clicked, this, [this] {
        // Centres the dialog on the window. With a frame centre of (400, 300) and a dialog rect
        // centre of (150, 100), it moves to (250, 200).
        roomAddressWindow_->move(frameGeometry().center() - roomAddressWindow_->rect().center());
        roomAddressWindow_->show();
        roomAddressWindow_->raise();
        roomAddressWindow_->activateWindow();
    });

    // The party rules, behind a gear beside the title buttons as in the client.
    settingsButton_ = Placed(new ui::ImageButton(ui::PaintSettingsGlyph, titleArea),
                             QStringLiteral("设置按钮"), QRect(503, 12, 26, 26));
    settingsButton_->setToolTip(QStringLiteral("派对规则"));

    AddDragArea(titleArea, {logo, title});
    AddMinimiseButton(this, QStringLiteral("最小化按钮"), QRect(536, 5, 40, 40));
    AddCloseButton(this, QStringLiteral("关闭按钮"), QRect(576, 5, 40, 40));
}

// Both lists show the room's models directly, with column widths taken from each model's
// ColumnWidth.
void ServerWindow::BuildLists() {
    onlineUsers_ = Placed(new ui::ListView(&room_.users(), &OnlineUsersModel::ColumnWidth, this),
                          QStringLiteral("超级列表框1"), QRect(10, 65, 376, 169));
    songQueue_ = Placed(new ui::ListView(&room_.songs(), &SongQueueModel::ColumnWidth, this),
                        QStringLiteral("超级列表框2"), QRect(10, 238, 374, 162));
}

// The group box is created first, so the edits created after it are drawn above it.
void ServerWindow::BuildAnnouncementColumn() {
    Placed(new QGroupBox(QStringLiteral("公告"), this), QStringLiteral("分组框1"),
           QRect(399, 59, 216, 341));
    announcement_ = RichEdit(this, QStringLiteral("超级编辑框1"), QRect(408, 73, 200, 55),
                             QString::fromUtf16(ServerRoom::kInitialAnnouncement));
    updateAnnouncement_ = Placed(new ui::SkinButton(QStringLiteral("更新聊天标题"), this),
                                 QStringLiteral("更新公告"), QRect(408, 128, 200, 40));
    chatLogEdit_ = RichEdit(this, QStringLiteral("超级编辑框2"), QRect(408, 170, 176, 148), {});
    chatLogEdit_->setReadOnly(true);
    chatLogEdit_->setFont(ChatLog::LogFont());
    clearChat_ = Placed(new ui::SkinButton(QStringLiteral("清空对话"), this),
                        QStringLiteral("清空对话"), QRect(584, 170, 23, 146));
    operatorName_ = RichEdit(this, QStringLiteral("超级编辑框4"), QRect(409, 321, 112, 24),
                             QStringLiteral("管理员"));
    // No wrap and no scroll bars keep the 24-pixel name box to one visible line.
    operatorName_->setLineWrapMode(QTextEdit::NoWrap);
    operatorName_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    operatorName_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    operatorName_->document()->setDocumentMargin(2);
    operatorInput_ = RichEdit(this, QStringLiteral("超级编辑框3"), QRect(409, 353, 112, 40), {});
    operatorInput_->document()->setDocumentMargin(2);
    sendMessage_ = Placed(new ui::SkinButton(QStringLiteral("发送信息\r\n(ENTER)"), this),
                          QStringLiteral("发送信息"), QRect(529, 321, 76, 70));
}

void ServerWindow::BuildBottomRow(QWidget* background, const platform::SnapcastMonitor* snapcast) {
    // Both branches place a widget named 播放器1 at this geometry, so playerArea_ is never null. The
    // panel style sheet targets that name.
    const QRect playerGeometry(8, 406, ui::PlayerControlBar::kWidth, ui::PlayerControlBar::kHeight);
    if (platform::Player* player = room_.player()) {
        auto* bar = new ui::PlayerControlBar(*player, this);
        if (snapcast)
            bar->ShowSnapcast(*snapcast);
        playerArea_ = Placed(bar, QStringLiteral("播放器1"), playerGeometry);
    } else {
        auto* unavailable = Placed(new QLabel(QStringLiteral("播放器不可用"), this),
                                   QStringLiteral("播放器1"), playerGeometry);
        unavailable->setAlignment(Qt::AlignCenter);
        unavailable->setStyleSheet(ui::skin::PanelStyleSheet(QStringLiteral("QLabel#播放器1")));
        playerArea_ = unavailable;
    }
    // These three buttons are placed only here; OperatorCommands gives them their actions.
    clearQueue_ = Placed(new ui::SkinButton(QStringLiteral("清空"), this), QStringLiteral("清空"),
                         QRect(364, 406, 76, 62));
    deleteSelected_ = Placed(new ui::SkinButton(QStringLiteral("删除选中项"), this),
                             QStringLiteral("删除选中项"), QRect(451, 406, 76, 62));
    cutSong_ = Placed(new ui::SkinButton(QStringLiteral("切歌"), this), QStringLiteral("切歌"),
                      QRect(538, 406, 76, 62));

    nowPlayingLabel_ =
        TransparentLabel(background, QStringLiteral("透明标签2"), QRect(10, 470, 344, 24),
                         QStringLiteral("♪ 欢迎使用 Vinylo 点歌服务端，等待第一首点歌"));
    nowPlayingLabel_->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kAccentDark));
    auto* version = TransparentLabel(this, QStringLiteral("透明标签3"), QRect(498, 470, 115, 24),
                                     QStringLiteral("Vinylo服务端V3.0"));
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    version->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kQuietText));

    // Off the visible area, as designed: they carry the latest notices.
    nowPlayingEdit_ =
        Placed(new QLineEdit(background), QStringLiteral("编辑框1"), QRect(11, 506, 189, 24));
    coverEdit_ = Placed(new QLineEdit(this), QStringLiteral("歌曲封面"), QRect(192, 584, 189, 24));
}

void ServerWindow::BuildMenus() {
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("菜单"));
    QAction* show = trayMenu_->addAction(QStringLiteral("显示"));
    show->setObjectName(QStringLiteral("显示"));
    QAction* hide = trayMenu_->addAction(QStringLiteral("隐藏"));
    hide->setObjectName(QStringLiteral("隐藏"));
    QAction* quit = trayMenu_->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("退出"));
    // The tray's show, hide and quit go to the window's own handlers; quit emits quitRequested
    // directly.
    connect(show, &QAction::triggered, this, &ServerWindow::ShowNormalCentred);
    connect(hide, &QAction::triggered, this, &ServerWindow::HideOrMinimise);
    connect(quit, &QAction::triggered, this, &ServerWindow::quitRequested);

    kickMenu_ = new QMenu(this);
    kickMenu_->setObjectName(QStringLiteral("踢人"));
    // The kick, mute and unmute actions are kept as members because OperatorCommands receives and
    // handles them.
    kick_ = kickMenu_->addAction(QStringLiteral("踢出"));
    kick_->setObjectName(QStringLiteral("踢出"));
    mute_ = kickMenu_->addAction(QStringLiteral("禁言"));
    mute_->setObjectName(QStringLiteral("禁言"));
    unmute_ = kickMenu_->addAction(QStringLiteral("解禁"));
    unmute_->setObjectName(QStringLiteral("解禁"));
    // The menu object is the connection's context, so the connection ends if the menu is
    // destroyed.
    connect(onlineUsers_, &ui::ListView::rightButtonPressed, kickMenu_,
            [this](const QPoint& at) { kickMenu_->popup(at); });
}

// Only a right-button press on the logo is consumed. Returning true keeps the logo from seeing it.
// Every other event goes on to FramelessWindow's filter.
bool ServerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == logo_ && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            trayMenu_->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return FramelessWindow::eventFilter(watched, event);
}

}  // namespace vinylo::server
