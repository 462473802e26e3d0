#pragma once

#include <QPointer>
#include <memory>
#include <optional>

#include "ui/main_window_shell.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;

namespace vinylo::platform {
class SnapcastMonitor;
class TrayIcon;
}  // namespace vinylo::platform

namespace vinylo::ui {
class ImageButton;
class ListView;
}  // namespace vinylo::ui

namespace vinylo::server {

class ChatLog;
class OperatorCommands;
class PartyRulesPanel;
class RoomAddressWindow;
class ServerRoom;

struct ServerWindowOptions {
    // Whether minimising hides to the tray; unset: ask the system.
    std::optional<bool> trayAvailable;
    // Where the host keeps the rules a start takes (server.ini), for the
    // settings panel to name.
    QString configFile{};
    // The music goes to Snapcast: the control bar says so and shows how many
    // snapclients listen. Outlives the window.
    const platform::SnapcastMonitor* snapcast = nullptr;
};

// The server's one window: a view of the room and the operator's controls.
// Every control carries its designed name as objectName and sits at its
// designed geometry. The lists show the room's models; the labels and the
// hidden edit boxes show what the song queue keeps; the operator's buttons
// and menus go to OperatorCommands.
class ServerWindow : public ui::MainWindowShell {
    Q_OBJECT

public:
    static constexpr QSize kSize{622, 496};

    // `room` outlives the window.
    explicit ServerWindow(ServerRoom& room, ServerWindowOptions options = {},
                          QWidget* parent = nullptr);
    ~ServerWindow() override;

    ServerRoom& room() const { return room_; }
    ChatLog& chatLog() const { return *chatLog_; }
    OperatorCommands& operatorCommands() const { return *operatorCommands_; }

    ui::ListView* onlineUsers() const { return onlineUsers_; }  // 超级列表框1
    ui::ListView* songQueue() const { return songQueue_; }      // 超级列表框2
    // The player's control bar; a plain panel when there is no player.
    QWidget* playerArea() const { return playerArea_; }                    // 播放器1
    QPushButton* clearQueueButton() const { return clearQueue_; }          // 清空
    QPushButton* deleteSelectedButton() const { return deleteSelected_; }  // 删除选中项
    QPushButton* cutSongButton() const { return cutSong_; }                // 切歌
    QPushButton* updateAnnouncementButton() const { return updateAnnouncement_; }  // 更新公告
    QPushButton* clearChatButton() const { return clearChat_; }                    // 清空对话
    QPushButton* sendMessageButton() const { return sendMessage_; }                // 发送信息
    QTextEdit* announcementEdit() const { return announcement_; }  // 超级编辑框1
    QTextEdit* chatLogEdit() const { return chatLogEdit_; }        // 超级编辑框2
    QTextEdit* operatorInput() const { return operatorInput_; }    // 超级编辑框3
    QTextEdit* operatorNameEdit() const { return operatorName_; }  // 超级编辑框4
    QLabel* nowPlayingLabel() const { return nowPlayingLabel_; }   // 透明标签2
    QLineEdit* nowPlayingEdit() const { return nowPlayingEdit_; }  // 编辑框1
    QLineEdit* coverEdit() const { return coverEdit_; }            // 歌曲封面
    QMenu* trayMenu() const { return trayMenu_; }                  // 菜单
    QMenu* kickMenu() const { return kickMenu_; }                  // 踢人: 踢出, 禁言, 解禁
    QAction* kickAction() const { return kick_; }
    QAction* muteAction() const { return mute_; }
    QAction* unmuteAction() const { return unmute_; }

    // The web room's page, for the guests' phones: the title bar gets a
    // button that shows it as a QR code and as text.
    void ShowRoomAddress(const QString& pageAddress);
    QPushButton* roomAddressButton() const { return roomAddressButton_; }  // 扫码点歌
    RoomAddressWindow* roomAddressWindow() const { return roomAddressWindow_; }
    // The gear beside the title buttons and the party rules it opens.
    ui::ImageButton* settingsButton() const { return settingsButton_; }  // 设置按钮
    PartyRulesPanel* rulesPanel() const { return rulesPanel_; }

signals:
    // 关闭按钮, 退出 or the window system's close: the program ends at once.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTitleArea(QWidget* background);
    void BuildLists();
    void BuildAnnouncementColumn();
    void BuildBottomRow(QWidget* background, const platform::SnapcastMonitor* snapcast);
    void BuildMenus();
    void BuildComponents();
    void ShowStatus();
    void ShowLatestStart();
    void ReturnFocusToOperatorInput();

    ServerRoom& room_;
    platform::TrayIcon* tray_;
    QWidget* logo_ = nullptr;  // 图片框2
    ui::ListView* onlineUsers_ = nullptr;
    ui::ListView* songQueue_ = nullptr;
    QWidget* playerArea_ = nullptr;
    QPushButton* clearQueue_ = nullptr;
    QPushButton* deleteSelected_ = nullptr;
    QPushButton* cutSong_ = nullptr;
    QPushButton* updateAnnouncement_ = nullptr;
    QPushButton* clearChat_ = nullptr;
    QPushButton* sendMessage_ = nullptr;
    QTextEdit* announcement_ = nullptr;
    QTextEdit* chatLogEdit_ = nullptr;
    QTextEdit* operatorInput_ = nullptr;
    QTextEdit* operatorName_ = nullptr;
    QLabel* nowPlayingLabel_ = nullptr;
    QLineEdit* nowPlayingEdit_ = nullptr;
    QLineEdit* coverEdit_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QMenu* kickMenu_ = nullptr;
    QAction* kick_ = nullptr;
    QAction* mute_ = nullptr;
    QAction* unmute_ = nullptr;
    QPushButton* roomAddressButton_ = nullptr;
    RoomAddressWindow* roomAddressWindow_ = nullptr;
    ui::ImageButton* settingsButton_ = nullptr;
    PartyRulesPanel* rulesPanel_ = nullptr;
    QString configFile_;
    std::unique_ptr<ChatLog> chatLog_;
    OperatorCommands* operatorCommands_ = nullptr;
};

}  // namespace vinylo::server
