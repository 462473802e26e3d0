#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/avatar_window.h"
#include "client/chatview/emoticon_picker.h"
#include "client/chatview/pop_chat_view.h"
#include "client/client_models.h"
#include "client/search/json_script.h"
#include "platform/http_transfer.h"

namespace vinylo::platform {
class ClientSocket;
class IniProfile;
class OrderedRunner;
class TrayIcon;
}  // namespace vinylo::platform

namespace vinylo::client {

class ChatFeed;
class ClientWindow;
class IncomingDispatch;
class OutgoingChat;
class OwnAvatar;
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
        // Whether to offer the server framing (protocol/framing.h); a
        // server that ignores the offer is spoken to as designed.
        bool offerFraming = true;
        // Bounds of the picture downloads.
        platform::HttpLimits imageLimits;
        // The LAN catalogue's address ("http://host:port"); empty: the
        // server setting's host at the catalogue's port. Tests point it at a
        // loopback host.
        QString catalogBase;
        // Bounds of a song search's exchange.
        platform::HttpLimits searchLimits;
        // The folder of e.ini and gq.ini (see ConfigLocation); unset: no
        // settings files are read or written.
        std::optional<QString> configDir;
        // Opens a web page in the user's browser; unset: the desktop's
        // default browser.
        std::function<void(const QUrl&)> openUrl;

        Options();
    };

    // Why the program ends: one of the window's close buttons, the window
    // system closing the window, or the server closing the connection. The
    // window system's close saves the connect-at-start box under another key
    // (昵称是否显示), which start-up does not read; the other two save it as
    // the close buttons do.
    enum class ExitPath { CloseButton, WindowClosed, ServerClosed };

    explicit ClientInstance(Options options = {}, QObject* parent = nullptr);
    ~ClientInstance() override;

    // What the main window does when it is created: the tray icon; then, once
    // e.ini and gq.ini have been read off the GUI thread, the settings and
    // the requested songs, the own avatar, the chat view, the window shown,
    // the connect at start when asked and the focus in the chat input.
    // `started` follows (at once when there are no settings files).
    void Start();
    bool isStarted() const { return started_; }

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
    OwnAvatar& ownAvatar() const { return *avatar_; }
    // The avatar window while it is open.
    AvatarWindow* avatarWindow() const { return avatarWindow_; }

signals:
    // The created handler is done: the settings are in place, the window shows.
    void started();
    // The program should end with this exit code.
    void finished(int exitCode);

private:
    void WireWindow();
    void WireAvatar();
    void OpenEmoticonPicker();
    void OpenAvatarWindow();
    void FinishStart(const platform::IniProfile& settingsFile,
                     const platform::IniProfile& songsFile);
    // Writes e.ini (the connect-at-start box under the key `path` asks for),
    // then gq.ini, and ends the program with exit code 0.
    void SaveSettingsAndExit(ExitPath path);
    QString CatalogBaseNow() const;
    void SaveFiles(ExitPath path);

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
    OwnAvatar* avatar_ = nullptr;
    QPointer<AvatarWindow> avatarWindow_;
    bool started_ = false;
    bool ending_ = false;
};

}  // namespace vinylo::client
