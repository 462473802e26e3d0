#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPropertyAnimation;
class QPushButton;

namespace vinylo::ui {
class Ipv4AddressBox;
}

namespace vinylo::client {

class ClientSettings;
class RoomState;

// The settings panel 设置外形框 that slides over the right of the chat view:
// the online users, the pop-up and connect-at-start boxes, the nickname, the
// server's address and port, and the connect button. Its edit boxes and
// check boxes show and edit ClientSettings, each bound through its row of
// SettingsFile::Settings(); its list shows the room's online users.
class SettingsPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kClosedX = 580;
    static constexpr int kOpenX = 396;
    static constexpr int kTop = 64;

    SettingsPanel(ClientSettings& settings, RoomState& room, QWidget* parent);

    // Slides the panel in or out; Toggle decides by where it is heading.
    void Open();
    void Close();
    void Toggle();
    bool IsOpen() const { return open_; }

    QListView* onlineUsers() const { return onlineUsers_; }           // 列表框1
    QCheckBox* popupBox() const { return popupBox_; }                 // 是否弹窗选择框
    QLineEdit* nicknameEdit() const { return nicknameEdit_; }         // 姓名编辑框
    ui::Ipv4AddressBox* ipBox() const { return ipBox_; }              // IP编辑框
    QLineEdit* portEdit() const { return portEdit_; }                 // 端口
    QCheckBox* connectAtStartBox() const { return connectAtStart_; }  // 启动连接选择框
    QPushButton* connectButton() const { return connectButton_; }     // 连接服务端

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SlideTo(int x);
    // Binds every control a settings row names to that row's value.
    void Bind(ClientSettings& settings);

    bool open_ = false;
    QPropertyAnimation* slide_;
    QListView* onlineUsers_;
    QCheckBox* popupBox_;
    QLineEdit* nicknameEdit_;
    ui::Ipv4AddressBox* ipBox_;
    QLineEdit* portEdit_;
    QCheckBox* connectAtStart_;
    QPushButton* connectButton_;
};

}  // namespace vinylo::client
