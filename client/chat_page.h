#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;

namespace vinylo::ui {
class ImageButton;
class MainWindowShell;
}  // namespace vinylo::ui

namespace vinylo::client {

class ClientSettings;
class RoomState;
class SettingsPanel;

// The page "聊天室": the band with the announcement 群名称 and the settings,
// minimise and close buttons, the host 聊天框 of the chat view, the input
// area, and the sliding settings panel over it.
class ChatPage : public QWidget {
    Q_OBJECT

public:
    ChatPage(ui::MainWindowShell& shell, ClientSettings& settings, RoomState& room,
             QWidget* parent = nullptr);

    QLabel* announcementLabel() const { return announcement_; }          // 群名称
    QWidget* chatHost() const { return chatHost_; }                      // 聊天框
    ui::ImageButton* settingsButton() const { return settingsButton_; }  // 设置按钮
    ui::ImageButton* emoticonButton() const { return emoticonButton_; }  // 表情按钮
    QPushButton* cutSongButton() const { return cutSong_; }              // 切歌
    ui::ImageButton* pictureButton() const { return pictureButton_; }    // 图片按钮
    QTextEdit* input() const { return input_; }                          // 超级编辑框2
    QPushButton* sendButton() const { return send_; }                    // 发送信息
    SettingsPanel* settingsPanel() const { return panel_; }              // 设置外形框

private:
    void BuildBand(ui::MainWindowShell& shell, QWidget* background);
    void BuildInputArea(QWidget* background);

    QLabel* announcement_ = nullptr;
    QWidget* chatHost_ = nullptr;
    ui::ImageButton* settingsButton_ = nullptr;
    ui::ImageButton* emoticonButton_ = nullptr;
    QPushButton* cutSong_ = nullptr;
    ui::ImageButton* pictureButton_ = nullptr;
    QTextEdit* input_ = nullptr;
    QPushButton* send_ = nullptr;
    SettingsPanel* panel_ = nullptr;
};

}  // namespace vinylo::client
