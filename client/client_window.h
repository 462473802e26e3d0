#pragma once

#include <QPoint>
#include <QSize>

#include "ui/main_window_shell.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace vinylo::ui {
class ClickLabel;
}

namespace vinylo::client {

class ChatPage;
class ClientModels;
class ClientSettings;
class RequestedSongsPage;
class RoomState;
class SearchPage;

// The client's main window "Vinylo客户端": the side bar with the own avatar
// and the page buttons, and the three pages of 选择夹1. Every control carries
// its designed name as objectName and sits at its designed place. The
// window only shows: the state is in ClientSettings and RoomState, and the
// behaviour in the components the client hands these controls to.
class ClientWindow : public ui::MainWindowShell {
    Q_OBJECT

public:
    static constexpr QSize kSize{698, 500};
    static constexpr QPoint kPosition{50, 50};
    enum Page { kChatPage = 0, kRequestedPage = 1, kSearchPage = 2 };

    ClientWindow(ClientModels& models, bool trayAvailable, QWidget* parent = nullptr);
    ~ClientWindow() override;

    ui::ClickLabel* avatar() const { return avatar_; }                     // 图片框1
    QLabel* nicknameLabel() const { return nicknameLabel_; }               // 姓名标签
    QAbstractButton* chatTabButton() const { return chatTab_; }            // 聊天室按钮
    QAbstractButton* searchTabButton() const { return searchTab_; }        // 在线点歌按钮
    QAbstractButton* requestedTabButton() const { return requestedTab_; }  // 已点歌曲按钮
    QWidget* marker() const { return marker_; }                            // 图片框9
    QLabel* trayPicture() const { return trayPicture_; }                   // 图片框3
    QTabWidget* pages() const { return pages_; }                           // 选择夹1
    ChatPage* chatPage() const { return chatPage_; }
    SearchPage* searchPage() const { return searchPage_; }
    RequestedSongsPage* requestedPage() const { return requestedPage_; }
    QLineEdit* endpointEdit() const { return endpointEdit_; }  // 编辑框2

    // The picture of 图片框3: the bytes of the icon file the tray shows.
    const QByteArray& trayIconFile() const { return trayIconFile_; }

    // Shows a page and moves the marker beside its button.
    void ShowPage(Page page);

private:
    void BuildSideBar(ClientSettings& settings);
    void BuildPages(ClientModels& models);
    void BuildStorage(ClientSettings& settings, RoomState& room);
    void ShowAvatar(const QByteArray& bytes);

    ui::ClickLabel* avatar_ = nullptr;
    QLabel* nicknameLabel_ = nullptr;
    QAbstractButton* chatTab_ = nullptr;
    QAbstractButton* searchTab_ = nullptr;
    QAbstractButton* requestedTab_ = nullptr;
    QWidget* marker_ = nullptr;
    QLabel* trayPicture_ = nullptr;
    QTabWidget* pages_ = nullptr;
    ChatPage* chatPage_ = nullptr;
    SearchPage* searchPage_ = nullptr;
    RequestedSongsPage* requestedPage_ = nullptr;
    QLineEdit* endpointEdit_ = nullptr;
    QByteArray trayIconFile_;
};

}  // namespace vinylo::client
