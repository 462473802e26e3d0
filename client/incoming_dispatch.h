#pragma once

#include <QByteArray>
#include <QObject>

namespace vinylo::platform {
class TrayIcon;
}

namespace vinylo::client {

class ChatFeed;
class ClientSettings;
class RoomState;

// What the client does with each block the server sends: the online users,
// the announcement, the own address, mute and unmute, chat lines, pictures,
// covers and the song notices (with a balloon when the user asked for them
// at start). A block that does not read as a message of a known kind, or
// lacks a separator its kind needs, changes nothing.
class IncomingDispatch : public QObject {
    Q_OBJECT

public:
    // The room's title: longer ones are cut (they are kept in the settings
    // file too).
    static constexpr int kMaxAnnouncementChars = 1000;

    IncomingDispatch(RoomState& room, const ClientSettings& settings, ChatFeed& feed,
                     platform::TrayIcon* tray, QObject* parent = nullptr);

    void HandleBlock(const QByteArray& block);

private:
    void ShowChatLine(const std::string& payload);
    void ShowPictureLine(const std::string& payload);
    void SongNotice(const std::string& payload, const QString& balloonTitle,
                    const QString& balloonText);
    bool IsOwn(const std::string& nickname) const;

    RoomState& room_;
    const ClientSettings& settings_;
    ChatFeed& feed_;
    platform::TrayIcon* tray_;
};

}  // namespace vinylo::client
