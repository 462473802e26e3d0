#pragma once

#include <QObject>

class QPushButton;

namespace vinylo::platform {
class ClientSocket;
}

namespace vinylo::client {

class ChatFeed;
class ClientSettings;
class SettingsPanel;

// Opens the one connection to the server (连接服务端, or at start when the
// user asked for it) without ever holding up the window: the button waits
// disabled while the attempt runs, then reads "已连接" for good or is free
// again after the failure box. The client never disconnects or reconnects on
// its own; when the server ends the connection, serverClosed follows.
class ServerConnection : public QObject {
    Q_OBJECT

public:
    struct Controls {
        QPushButton* connectButton = nullptr;  // 连接服务端
        SettingsPanel* panel = nullptr;        // 设置外形框
    };

    ServerConnection(platform::ClientSocket& socket, const ClientSettings& settings, ChatFeed& feed,
                     Controls controls, QObject* parent = nullptr);

    // With the settings' address and port. From the button, a success also
    // closes the settings panel; the connect at start leaves it where it is.
    void ConnectToServer(bool fromButton);

signals:
    // The outcome of an attempt, for the status line.
    void statusChanged(const QString& text);
    void serverClosed();

private:
    void OnConnected();
    void OnFailed();

    platform::ClientSocket& socket_;
    const ClientSettings& settings_;
    ChatFeed& feed_;
    Controls controls_;
    bool fromButton_ = false;
};

}  // namespace vinylo::client
