#include "server/connection_registry.h"

#include <QScopeGuard>
#include <utility>

#include "platform/gbk_text.h"
#include "platform/room_connections.h"
#include "protocol/gbk.h"
#include "protocol/message.h"
#include "protocol/relay.h"
#include "protocol/server_messages.h"
#include "protocol/split.h"
#include "protocol/wire_texts.h"
#include "server/online_users_model.h"

namespace vinylo::server {

ConnectionRegistry::ConnectionRegistry(platform::RoomConnections& connections,
                                       OnlineUsersModel& users, const RoomLimits& limits,
                                       QObject* parent)
    : QObject(parent),
      connections_(connections),
      users_(users),
      clock_([] { return QDateTime::currentDateTime(); }),
      maxNameBytes_(limits.maxNameBytes),
      flood_(limits.floodBurst, limits.floodPerSecond, limits.floodCloseAfter) {
    floodClock_.start();
    using platform::RoomConnections;
    connect(&connections_, &RoomConnections::clientEntered, this,
            &ConnectionRegistry::OnClientEntered);
    connect(&connections_, &RoomConnections::clientLeft, this, &ConnectionRegistry::OnClientLeft);
    connect(&connections_, &RoomConnections::dataArrived, this, &ConnectionRegistry::OnDataArrived);
    connect(&connections_, &RoomConnections::blockRefused, this,
            [this](const QString& address) { Admit(address); });
}

void ConnectionRegistry::SetSongQueueHandler(SongQueueHandler handler) {
    songQueue_ = std::move(handler);
}

void ConnectionRegistry::SetClock(Clock clock) {
    clock_ = std::move(clock);
}

void ConnectionRegistry::SendToClient(const QString& address, std::string_view text,
                                      platform::SendLane lane) {
    connections_.Send(address, QByteArray(text.data(), static_cast<qsizetype>(text.size())), lane);
}

void ConnectionRegistry::BroadcastToAll(std::string_view text, platform::SendLane lane) {
    emit broadcasting(text);
    // Built once: every connection is handed the same bytes.
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    // Sends never re-enter: the socket reports departures from the event loop.
    for (const OnlineUsersModel::User& user : users_.Users()) {
        connections_.Send(user.address, bytes, lane);
    }
}

std::optional<int> ConnectionRegistry::FindUserRow(const QString& address) const {
    return users_.FindUserRow(address);
}

QString ConnectionRegistry::AddressOfRow(int row) const {
    return users_.AddressOfRow(row);
}

bool ConnectionRegistry::IsMuted(const QString& address) const {
    const auto row = users_.FindUserRow(address);
    return row && users_.IsMuted(*row);
}

void ConnectionRegistry::SetMuted(int row, bool muted) {
    if (row < 0 || row >= users_.UserCount())
        return;
    SendToClient(users_.AddressOfRow(row),
                 muted ? protocol::BuildMuted() : protocol::BuildUnmuted());
    users_.SetMuted(row, muted);
}

void ConnectionRegistry::Disconnect(const QString& address) {
    if (connections_.IsConnected(address)) {
        connections_.Disconnect(address, platform::RoomConnections::CloseReason::Kicked);
        return;
    }
    // Nothing will report this address leaving. Posted after any leave that
    // is already on its way, so the steps run once.
    QMetaObject::invokeMethod(
        this,
        [this, address] {
            if (users_.FindUserRow(address))
                OnClientLeft(address);
        },
        Qt::QueuedConnection);
}

std::string ConnectionRegistry::EntryOfRow(int row) const {
    return protocol::MakeUserEntry(users_.NameOfRow(row),
                                   platform::ToGbk(users_.AddressOfRow(row)));
}

void ConnectionRegistry::OnClientEntered(const QString& address, const std::string& name) {
    const std::string addressText = platform::ToGbk(address);
    const auto parts = protocol::Split(addressText, protocol::wire::kAddressPortSeparator);
    const int row = users_.AppendUser({
        .name = {},
        .address = address,
        .ip = platform::FromGbk(protocol::PieceAt(parts, 1)),
        .port = platform::FromGbk(protocol::PieceAt(parts, 2)),
        .loginTime = clock_(),
        .muted = false,
    });
    const int number = users_.UserCount();
    // A guest that brings its own name is recorded under it, cut as the
    // room cuts every name; the others are numbered.
    users_.SetName(row, name.empty() ? protocol::AssignedUserName(number)
                                     : std::string(protocol::CutGbk(name, maxNameBytes_)));

    // The socket layer keeps these apart on the wire; nothing waits here.
    // The greeting goes in turn, so nothing passes it: the newcomer hears
    // its name, its address and who is here before anything else.
    SendToClient(address, protocol::BuildNameAssigned(number));
    SendToClient(address, protocol::BuildYourAddress(addressText));
    const int rows = users_.UserCount();
    for (int other = 0; other < rows; ++other) {
        SendToClient(address, protocol::BuildUserPresent(EntryOfRow(other)));
    }

    // The others hear of the newcomer as of every presence change: chat
    // and pictures may pass it.
    const QByteArray entry = QByteArray::fromStdString(protocol::BuildUserPresent(EntryOfRow(row)));
    for (int other = 0; other < rows - 1; ++other) {
        connections_.Send(users_.AddressOfRow(other), entry, platform::SendLane::Presence);
    }
}

void ConnectionRegistry::OnClientLeft(const QString& address) {
    flood_.Forget(address);
    std::string name;
    if (const auto row = users_.FindUserRow(address)) {
        name = users_.NameOfRow(*row);
        users_.RemoveUser(*row);
    }
    BroadcastToAll(protocol::BuildUserGone(protocol::MakeUserEntry(name, platform::ToGbk(address))),
                   platform::SendLane::Presence);
}

bool ConnectionRegistry::Admit(const QString& address) {
    switch (flood_.Admit(address, floodClock_.elapsed())) {
        case FloodControl::Verdict::Accept:
            return true;
        case FloodControl::Verdict::Drop:
            return false;
        case FloodControl::Verdict::Close:
            break;
    }
    if (connections_.IsConnected(address)) {
        const auto row = users_.FindUserRow(address);
        emit notice(QStringLiteral("断开 %1 的连接：发言过快")
                        .arg(platform::FromGbk(row ? users_.NameOfRow(*row) : std::string())),
                    address);
        connections_.Disconnect(address, platform::RoomConnections::CloseReason::Flooding);
    }
    return false;
}

void ConnectionRegistry::OnDataArrived(const QString& address, const QByteArray& block) {
    if (!Admit(address))
        return;
    // Whatever the message causes (a relay, a song that starts) knows whose
    // it was while it is being handled.
    const QString outer = std::exchange(dispatchingFrom_, address);
    const auto restore = qScopeGuard([&] { dispatchingFrom_ = outer; });
    // A block without a code, or with a code nobody knows (two messages read
    // as one block among them), is dropped without a word.
    const auto message = protocol::ParseMessage(
        std::string_view(block.constData(), static_cast<size_t>(block.size())));
    if (!message)
        return;
    const auto kind = protocol::ClientKindFromCode(message->code);
    if (!kind)
        return;
    switch (*kind) {
        case protocol::ClientKind::ChatText:
            // A muted user's chat and pictures stop here; requests still count.
            if (!IsMuted(address))
                RelayChatText(address, message->payload);
            return;
        case protocol::ClientKind::PictureShare:
            if (!IsMuted(address))
                RelayPictureShare(message->payload);
            return;
        case protocol::ClientKind::SongRequest:
        case protocol::ClientKind::RepeatSongRequest:
        case protocol::ClientKind::CutSongRequest:
            if (songQueue_)
                songQueue_(*kind, message->payload, address);
            return;
        case protocol::ClientKind::PictureFile:
            return;
    }
}

void ConnectionRegistry::RelayChatText(const QString& address, std::string_view payload) {
    // A payload that lacks one of its markers is not relayed: reading the
    // missing pieces as empty would rename the sender to nothing.
    const auto relay = protocol::RelayChatText(payload);
    if (!relay)
        return;
    BroadcastToAll(
        protocol::Frame(relay->chatLinePayload, protocol::CodeOf(protocol::ServerKind::ChatLine)));

    const std::string addressText = platform::ToGbk(address);
    std::string oldName;
    // Every newcomer hears every name, and every line repeats two: only a
    // short one is recorded.
    const std::string name(protocol::CutGbk(relay->nickname, maxNameBytes_));
    if (const auto row = users_.FindUserRow(address)) {
        oldName = users_.NameOfRow(*row);
        users_.SetName(*row, name);
    }
    BroadcastToAll(protocol::BuildNameChanged(protocol::MakeUserEntry(oldName, addressText),
                                              protocol::MakeUserEntry(name, addressText)),
                   platform::SendLane::Presence);
    emit chatRelayed(platform::FromGbk(relay->logHeader), platform::FromGbk(relay->logBody));
}

void ConnectionRegistry::RelayPictureShare(std::string_view payload) {
    const auto line = protocol::RelayPictureShare(payload);
    if (!line)
        return;
    BroadcastToAll(protocol::Frame(*line, protocol::CodeOf(protocol::ServerKind::PictureLine)));
}

}  // namespace vinylo::server
