/*
 * Adapts browser WebSocket guests to the room's connection interface. Socket events arrive from
 * GuestSockets; a guest's frames become the room's designed messages and are emitted as
 * dataArrived, and the room's messages become frames through the injected translate function. Each
 * socket has a Guest record that moves from Waiting to Greeting to InRoom, or to Leaving once it
 * is being closed; only Greeting and InRoom count as connected. During Greeting, Send collects the
 * room's greeting instead of forwarding it, and Enter turns it into `welcome` and `users` followed
 * by whatever was held meanwhile. A record is erased only when its socket reports it closed.
 */
#include "server/web/web_guests.h"

#include "server/web/guest_frames.h"
#include "server/web/guest_sockets.h"
#include "server/web/web_limits.h"

namespace vinylo::server::web {
namespace {

// What a muted guest hears when it speaks: the desktop client's own notice.
constexpr char kMutedText[] = "你被禁言了！";

QString FrameText(const Json& frame) {
    return QString::fromStdString(Dump(frame));
}

}  // namespace

WebGuests::WebGuests(GuestSockets& sockets, Translate translate, IsMuted isMuted, QObject* parent)
    : RoomConnections(parent),
      sockets_(sockets),
      translate_(std::move(translate)),
      isMuted_(std::move(isMuted)) {
    connect(&sockets_, &GuestSockets::opened, this, &WebGuests::OnOpened);
    connect(&sockets_, &GuestSockets::frameArrived, this, &WebGuests::OnFrame);
    connect(&sockets_, &GuestSockets::unreadableFrame, this, &WebGuests::OnUnreadable);
    connect(&sockets_, &GuestSockets::closed, this, &WebGuests::OnClosed);
}

// Frames go out as they come (WebSocket frames need no gaps), so nothing
// waits that a message could pass.
bool WebGuests::Send(const QString& address, const QByteArray& bytes, platform::SendLane) {
    const auto it = guests_.find(address);
    if (it == guests_.end())
        return false;
    const std::string_view message(bytes.constData(), static_cast<size_t>(bytes.size()));
    switch (it->stage) {
        case Guest::Stage::Greeting:
            // Nothing reaches the socket yet; TakeGreeting keeps the message for Enter to send.
            TakeGreeting(*it, message);
            return true;
        case Guest::Stage::InRoom:
            if (const auto frame = translate_(message))
                SendFrame(address, *frame);
            // SendFrame may have moved the guest to Leaving when its socket refused the frame, so
            // success is read after the send.
            return it->stage == Guest::Stage::InRoom;
        case Guest::Stage::Waiting:
        case Guest::Stage::Leaving:
            return false;
    }
    return false;
}

void WebGuests::Disconnect(const QString& address, CloseReason why) {
    const auto it = guests_.find(address);
    // Only a guest still Greeting or InRoom is closed; one Waiting or already Leaving is left to
    // its socket.
    if (it != guests_.end() && IsConnected(address))
        Close(address, *it, why);
}

bool WebGuests::IsConnected(const QString& address) const {
    const auto it = guests_.constFind(address);
    return it != guests_.constEnd() &&
           (it->stage == Guest::Stage::Greeting || it->stage == Guest::Stage::InRoom);
}

int WebGuests::ConnectionCount() const {
    int count = 0;
    for (auto it = guests_.cbegin(); it != guests_.cend(); ++it)
        count += IsConnected(it.key()) ? 1 : 0;
    return count;
}

void WebGuests::SendFrame(const QString& address, const QString& frame) {
    const auto it = guests_.find(address);
    if (it == guests_.end() || it->stage != Guest::Stage::InRoom)
        return;
    // A guest that does not keep up is dropped by its socket; from now on
    // it is on its way out.
    if (!sockets_.Send(address, frame))
        it->stage = Guest::Stage::Leaving;
}

void WebGuests::SendFrameToAll(const QString& frame) {
    for (auto it = guests_.begin(); it != guests_.end(); ++it) {
        // Guests not yet InRoom are skipped, and one whose socket refuses the frame turns Leaving.
        if (it->stage == Guest::Stage::InRoom && !sockets_.Send(it.key(), frame))
            it->stage = Guest::Stage::Leaving;
    }
}

void WebGuests::OnOpened(const QString& address, const QString& localHost) {
    Guest& guest = guests_[address];
    // A record for an address starts over from a fresh Guest, so nothing from an earlier socket at
    // that address survives.
    guest = Guest{};
    guest.serverHost = localHost;
}

void WebGuests::OnFrame(const QString& address, const QString& text) {
    const auto it = guests_.find(address);
    if (it == guests_.end())
        return;
    const QByteArray utf8 = text.toUtf8();
    const GuestFrame frame =
        ReadGuestFrame(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    switch (it->stage) {
        case Guest::Stage::Waiting:
            if (const auto* join = std::get_if<JoinFrame>(&frame)) {
                // A join with any version other than kProtocolVersion closes with NoJoin; the
                // guest turns Leaving first, so its later frames are ignored.
                if (join->version != kProtocolVersion) {
                    it->stage = Guest::Stage::Leaving;
                    sockets_.Close(address, CloseCode::NoJoin);
                    return;
                }
                Enter(address, *it, *join);
                return;
            }
            // Any frame that is not a join counts toward maxFramesBeforeJoin.
            BeforeJoin(address, *it);
            return;
        case Guest::Stage::InRoom:
            break;
        case Guest::Stage::Greeting:
        case Guest::Stage::Leaving:
            return;
    }
    // Frames that are no action in the room (unreadable, a type this server
    // does not know, a second join) still count for flood control.
    // A message longer than a frame may be (a long nickname and avatar
    // ride on every line) is dropped, as a desktop client's too long block.
    const auto message = ClientMessageOf(frame, it->identity);
    if (!message || static_cast<qint64>(message->size()) > sockets_.limits().maxFrameBytes) {
        emit blockRefused(address, utf8.size());
        return;
    }
    const bool speaks =
        std::holds_alternative<ChatFrame>(frame) || std::holds_alternative<PictureFrame>(frame);
    if (speaks && isMuted_(address))
        SendFrame(address, FrameText(ErrorFrame("muted", kMutedText)));
    // The room decides (a muted user's line is not relayed there).
    emit dataArrived(address, QByteArray(message->data(), static_cast<qsizetype>(message->size())));
}

void WebGuests::OnUnreadable(const QString& address, qint64 size) {
    const auto it = guests_.find(address);
    if (it == guests_.end())
        return;
    if (it->stage == Guest::Stage::Waiting)
        BeforeJoin(address, *it);
    else if (it->stage == Guest::Stage::InRoom)
        emit blockRefused(address, size);
}

void WebGuests::OnClosed(const QString& address) {
    const auto it = guests_.find(address);
    if (it == guests_.end())
        return;
    // `entered` is read before the erase: the room hears clientLeft only for guests it heard
    // clientEntered for, including ones closed while Greeting or Leaving.
    const bool entered = it->entered;
    guests_.erase(it);
    if (entered)
        emit clientLeft(address);
}

void WebGuests::BeforeJoin(const QString& address, Guest& guest) {
    // With the default limit of 5, frames one to five pass and the sixth closes the socket with
    // Flooding.
    if (++guest.framesBeforeJoin <= sockets_.limits().maxFramesBeforeJoin)
        return;
    guest.stage = Guest::Stage::Leaving;
    sockets_.Close(address, CloseCode::Flooding);
}

void WebGuests::Enter(const QString& address, Guest& guest, const JoinFrame& join) {
    guest.identity = IdentityOf(join, guest.serverHost.toStdString());
    guest.stage = Guest::Stage::Greeting;
    guest.entered = true;
    sockets_.MarkJoined(address);
    // The room greets the guest from inside this call; the greeting is
    // collected and then said as two frames.
    emit clientEntered(address, guest.identity.nickname);

    // The guest is looked up again because the room's handlers run inside the emit and may have
    // disconnected it; a guest no longer Greeting gets no welcome.
    const auto it = guests_.find(address);
    if (it == guests_.end() || it->stage != Guest::Stage::Greeting)
        return;
    it->stage = Guest::Stage::InRoom;
    Json welcome = Json::object();
    welcome["type"] = "welcome";
    welcome["version"] = kProtocolVersion;
    // `name` stays empty unless a UserPresent entry carries the guest's own address from
    // YourAddress.
    welcome["name"] = "";
    for (const Json& user : it->users) {
        if (user["address"] == it->ownAddress)
            welcome["name"] = user["name"];
    }
    welcome["address"] = it->ownAddress;
    Json users = Json::object();
    users["type"] = "users";
    users["users"] = std::move(it->users);
    // The held frames are moved out and `users` moved into its frame, so the record keeps no
    // greeting data afterwards.
    const std::vector<QString> after = std::move(it->afterGreeting);
    SendFrame(address, FrameText(welcome));
    SendFrame(address, FrameText(users));
    for (const QString& frame : after)
        SendFrame(address, frame);
    // joined fires only if none of these sends made the guest Leaving, so WebRoom adds its state
    // only for guests still in the room.
    if (IsConnected(address))
        emit joined(address);
}

void WebGuests::TakeGreeting(Guest& guest, std::string_view message) {
    // YourAddress and UserPresent are kept for `welcome` and `users`, and NameAssigned is dropped.
    // Anything else the room says during the greeting is translated and held to follow them in
    // order.
    const auto read = ReadRoomMessage(message);
    if (read && read->kind == protocol::ServerKind::YourAddress) {
        guest.ownAddress = Utf8(read->payload);
        return;
    }
    if (read && read->kind == protocol::ServerKind::UserPresent) {
        guest.users.push_back(UserOf(read->payload));
        return;
    }
    if (read && read->kind == protocol::ServerKind::NameAssigned)
        return;
    if (const auto frame = translate_(message))
        guest.afterGreeting.push_back(*frame);
}

void WebGuests::Close(const QString& address, Guest& guest, CloseReason why) {
    guest.stage = Guest::Stage::Leaving;
    // Every reason other than Kicked closes with Flooding's code.
    sockets_.Close(address, why == CloseReason::Kicked ? CloseCode::Kicked : CloseCode::Flooding);
}

}  // namespace vinylo::server::web
