#pragma once

#include <QObject>
#include <QTime>
#include <functional>
#include <string_view>

class QAction;
class QPushButton;
class QTextEdit;

namespace vinylo::ui {
class ListView;
}

namespace vinylo::server {

class ChatLog;
class ConnectionRegistry;
class SongQueue;

// What the person at the server does from its window: chat under their own
// name, publish the announcement, clear the log, kick, mute or unmute the
// user selected in the online-users list, and start, delete or clear the
// queued songs. The operator has no connection: their lines carry a fixed
// avatar and the address text "127.0.0.1:800".
class OperatorCommands : public QObject {
    Q_OBJECT

public:
    // Where the LAN's catalogue usually is (CatalogueUrls::Default).
    static QString DefaultCatalogUrl();

    struct Controls {
        QTextEdit* operatorName = nullptr;          // 超级编辑框4
        QTextEdit* operatorInput = nullptr;         // 超级编辑框3
        QTextEdit* announcement = nullptr;          // 超级编辑框1
        QPushButton* sendMessage = nullptr;         // 发送信息
        QPushButton* updateAnnouncement = nullptr;  // 更新公告
        QPushButton* clearChat = nullptr;           // 清空对话
        ui::ListView* onlineUsers = nullptr;        // 超级列表框1
        QAction* kick = nullptr;                    // 踢出
        QAction* mute = nullptr;                    // 禁言
        QAction* unmute = nullptr;                  // 解禁
        ui::ListView* songQueue = nullptr;          // 超级列表框2
        QPushButton* cutSong = nullptr;             // 切歌
        QPushButton* deleteSelected = nullptr;      // 删除选中项
        QPushButton* clearQueue = nullptr;          // 清空
    };
    using Clock = std::function<QTime()>;

    OperatorCommands(Controls controls, ConnectionRegistry& registry, SongQueue& queue,
                     ChatLog& chatLog, QObject* parent = nullptr);

    void SetClock(Clock clock);
    // The picture every client shows beside the operator's lines: the
    // catalogue's at `catalogUrl` ("http://host:port").
    void SetCatalogUrl(const QString& catalogUrl);
    const std::string& avatarUrl() const { return avatarUrl_; }

    // 发送信息 and Enter in the input: the line to everyone and into the log
    // under a red header; an empty input only takes the focus.
    void SendOperatorLine();
    // 更新公告: the announcement to everyone, who show it as the room's title.
    void SendAnnouncement();
    // 清空对话
    void ClearChat();
    // The 踢人 menu, on the selected user; nothing without a selection.
    void KickSelected();
    void MuteSelected();
    void UnmuteSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Controls controls_;
    ConnectionRegistry& registry_;
    SongQueue& queue_;
    ChatLog& chatLog_;
    Clock clock_;
    std::string avatarUrl_;
};

}  // namespace vinylo::server
