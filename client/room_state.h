#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "client/online_users_model.h"

namespace vinylo::client {

// What the server has told this client about the room: who is online, the
// room's announcement, the client's own address, and whether it is muted.
// The widgets show it; nothing else keeps a copy.
class RoomState : public QObject {
    Q_OBJECT

public:
    static constexpr char16_t kInitialAnnouncement[] = u"公告：软件使用请看说明书!!!";

    explicit RoomState(QObject* parent = nullptr);

    OnlineUsersModel& onlineUsers() { return onlineUsers_; }
    const OnlineUsersModel& onlineUsers() const { return onlineUsers_; }

    const QString& announcement() const { return announcement_; }
    void SetAnnouncement(const QString& text);

    // IP + ":" + port as the server sees this client; never shown.
    const QByteArray& ownAddress() const { return ownAddress_; }
    void SetOwnAddress(const QByteArray& address);

    bool muted() const { return muted_; }
    void SetMuted(bool muted);

signals:
    void announcementChanged(const QString& text);
    void ownAddressChanged(const QByteArray& address);
    void mutedChanged(bool muted);

private:
    OnlineUsersModel onlineUsers_;
    QString announcement_;
    QByteArray ownAddress_;
    bool muted_ = false;
};

}  // namespace vinylo::client
