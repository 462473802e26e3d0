#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "server/web/web_limits.h"

namespace vinylo::server {
class ServerRoom;
}

namespace vinylo::server::web {

class ChatHistory;
class GuestSockets;
class WebGuests;

struct WebRoomOptions {
    // The port guests connect to; 0 picks a free one.
    quint16 port = 8081;
    // The catalogue whose page guests open ("http://host:port"); its pages
    // may open the room (besides any page of this machine).
    QString catalogUrl;
    WebLimits limits;
};

// The web room: guests from a browser join `room` as members like the TCP
// clients, through a door of their own (WebGuests over GuestSockets) added
// to the room's connections. Beyond the designed messages a guest gets what
// a phone needs to show the room: on joining, the announcement, the last
// chat items, the queue, what plays and (with vote-to-skip) the votes; then
// the queue after each change, what plays at each start and each change of
// the player's state, and the votes whenever their tally changes.
// These are read where they live (the queue model, the song queue, the
// player); only the last chat items and the last announcement are kept here.
class WebRoom : public QObject {
    Q_OBJECT

public:
    WebRoom(ServerRoom& room, WebRoomOptions options, QObject* parent = nullptr);
    ~WebRoom() override;

    bool Listen();
    QString ErrorString() const;
    quint16 Port() const;
    // The catalogue whose page guests open.
    const QString& catalogUrl() const { return catalogUrl_; }

    GuestSockets& sockets() const { return *sockets_; }
    WebGuests& guests() const { return *guests_; }
    ChatHistory& history() const { return *history_; }

private:
    void OnBroadcast(std::string_view message);
    void OnJoined(const QString& address);
    // The queue and what plays go out once per turn of the event loop,
    // however many changes the turn made.
    void QueueChanged();
    void PlayingChanged();
    void SendOncePerTurn(bool& due, std::function<QString()> frame);

    ServerRoom& room_;
    quint16 port_;
    QString catalogUrl_;
    GuestSockets* sockets_;
    ChatHistory* history_;
    WebGuests* guests_;
    std::string announcement_;  // GBK, the last one the room sent
    bool queueDue_ = false;
    bool playingDue_ = false;
    bool votesDue_ = false;
};

}  // namespace vinylo::server::web
