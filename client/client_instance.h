#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "client/chatview/emoticon_picker.h"
#include "client/chatview/pop_chat_view.h"
#include "client/client_models.h"
#include "client/search/json_script.h"
#include "platform/http_transfer.h"

namespace vinylo::platform {
class ClientSocket;
class OrderedRunner;
class TrayIcon;
}  // namespace vinylo::platform

namespace vinylo::client {

class ChatFeed;
class ClientWindow;
class IncomingDispatch;
class OutgoingChat;
class ServerConnection;
class SongRequests;
class SongSearch;

// One running client: its program-wide objects (the models, the chat view,
// the tray icon, the connection, the downloads) and the components that
// give the window its behaviour. Nothing of it is global, so two clients
// can live in one process.
class ClientInstance : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Makes the tray icon; unset: the system's.
        std::function<std::unique_ptr<platform::TrayIcon>()> makeTray;
        // Whether a notification area exists; unset: ask the system.
        std::optional<bool> trayAvailable;
        std::chrono::milliseconds connectTimeout{5000};
        // Bounds of the picture downloads.
        platform::HttpLimits imageLimits;
        // The LAN catalogue's address ("http://host:port"); empty: the
        // server setting's host at the catalogue's port. Tests point it at a
        // loopback host.
        QString catalogBase;
        // Bounds of a song search's exchange.
        platform::HttpLimits searchLimits;

        Options();
    };

    // Why the program ends: one of the window's close buttons, or the
    // window system closing the window; they save the connect-at-start box
    // under different keys.
    enum class ExitPath { CloseButton, WindowClosed, ServerClosed };

    explicit ClientInstance(Options options = {}, QObject* parent = nullptr);
    ~ClientInstance() override;

    // What the main window does when it is created: the tray icon, the chat
    // view, the connect at start when asked. Then the window is shown.
    void Start();

    ClientWindow& window() const { return *window_; }
    ClientModels& models() { return models_; }
    ClientSettings& settings() { return models_.settings; }
    RoomState& room() { return models_.room; }
    PopChatView& chatView() { return chatView_; }
    platform::TrayIcon& tray() const { return *tray_; }
    platform::ClientSocket& socket() const { return *socket_; }
    ChatFeed& feed() const { return *feed_; }
    ServerConnection& connection() const { return *connection_; }
    OutgoingChat& outgoing() const { return *outgoing_; }
    EmoticonPicker* emoticonPicker() const { return picker_; }
    SongSearch& search() const { return *search_; }
    SongRequests& requests() const { return *requests_; }

signals:
    // The program should end with this exit code.
    void finished(int exitCode);

private:
    void WireWindow();
    void OpenEmoticonPicker();
    void SaveSettingsAndExit(ExitPath path);
    QString CatalogBaseNow() const;

    Options options_;
    ClientModels models_;
    JsonScript json_;  // reads the search answers
    PopChatView chatView_;
    std::unique_ptr<platform::TrayIcon> tray_;
    std::unique_ptr<platform::OrderedRunner> runner_;
    std::unique_ptr<ClientWindow> window_;
    platform::ClientSocket* socket_ = nullptr;
    ChatFeed* feed_ = nullptr;
    IncomingDispatch* dispatch_ = nullptr;
    ServerConnection* connection_ = nullptr;
    OutgoingChat* outgoing_ = nullptr;
    SongSearch* search_ = nullptr;
    SongRequests* requests_ = nullptr;
    QPointer<EmoticonPicker> picker_;
    bool ending_ = false;
};

}  // namespace vinylo::client
