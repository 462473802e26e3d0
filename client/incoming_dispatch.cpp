/*
 * Turns each block from the server into changes to the room state, the chat feed and the tray. A
 * block is parsed into a message, its code is mapped to a server kind, and the switch routes the
 * payload to RoomState (users, announcement, own address, mute), to ChatFeed (lines, pictures,
 * covers, notices) or to SongNotice. The room, settings and feed are held by reference and the
 * tray by pointer, which may be null; none of them is owned here. Payload text is GBK and is
 * decoded only where it is shown.
 */
#include "client/incoming_dispatch.h"

#include "client/chat_feed.h"
#include "client/client_settings.h"
#include "client/client_texts.h"
#include "client/room_state.h"
#include "platform/gbk_text.h"
#include "platform/tray_icon.h"
#include "protocol/message.h"
#include "protocol/message_kind.h"
#include "protocol/server_messages.h"

namespace vinylo::client {
namespace {

// The size is passed explicitly, so every payload byte is kept, embedded NULs included; the user
// list later finds entries by these exact bytes.
QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

IncomingDispatch::IncomingDispatch(RoomState& room, const ClientSettings& settings, ChatFeed& feed,
                                   platform::TrayIcon* tray, QObject* parent)
    : QObject(parent), room_(room), settings_(settings), feed_(feed), tray_(tray) {}

void IncomingDispatch::HandleBlock(const QByteArray& block) {
    // A block that does not parse as a message, or whose code names no known server kind, returns
    // before anything is touched.
    const auto message = protocol::ParseMessage(std::string_view(block.constData(), block.size()));
    if (!message)
        return;
    const auto kind = protocol::ServerKindFromCode(message->code);
    if (!kind)
        return;
    const std::string& payload = message->payload;
    // Every kind has its case and there is no default: a kind added to the
    // protocol does not compile here until the client decides what to do.
    switch (*kind) {
        case protocol::ServerKind::NameAssigned:
            // The server names the client in the user list that follows.
            return;
        case protocol::ServerKind::UserPresent:
            // A duplicate entry is appended again, so the same user can stand twice;
            // OnlineUsersModel silently drops entries once it holds kMaxEntries.
            room_.onlineUsers().Append(Bytes(payload));
            return;
        case protocol::ServerKind::ChatLine:
            ShowChatLine(payload);
            return;
        case protocol::ServerKind::Announcement:
            // The GBK payload is decoded and then cut to 1000 units; RoomState emits
            // announcementChanged only when the cut text differs from the current one.
            room_.SetAnnouncement(
                platform::CutToUnits(platform::FromGbk(payload), kMaxAnnouncementChars));
            return;
        case protocol::ServerKind::UserGone:
            // Only the first row with exactly these bytes goes, so of two identical entries one
            // stays.
            room_.onlineUsers().RemoveFirst(Bytes(payload));
            return;
        case protocol::ServerKind::NameChanged:
            // A payload that ParseNameChanged rejects leaves the list as it is.
            if (const auto change = protocol::ParseNameChanged(payload))
                room_.onlineUsers().ReplaceFirst(Bytes(change->oldEntry), Bytes(change->newEntry));
            return;
        case protocol::ServerKind::YourAddress:
            room_.SetOwnAddress(Bytes(payload));
            return;
        case protocol::ServerKind::Muted:
            // The notice is added on every Muted block, even when already muted; RoomState ignores
            // the repeated state.
            room_.SetMuted(true);
            feed_.AddNotice(QString::fromUtf16(texts::kMutedNotice));
            return;
        case protocol::ServerKind::Unmuted:
            room_.SetMuted(false);
            feed_.AddNotice(QString::fromUtf16(texts::kUnmutedNotice));
            return;
        case protocol::ServerKind::PictureLine:
            ShowPictureLine(payload);
            return;
        case protocol::ServerKind::CoverPicture:
            feed_.AddCover(payload);
            return;
        case protocol::ServerKind::QueueLow:
            // The balloon says it in the client's own words.
            SongNotice(payload, QString::fromUtf16(texts::kQueueLowTitle),
                       QString::fromUtf16(texts::kQueueLowBalloon));
            return;
        case protocol::ServerKind::NowPlaying:
        case protocol::ServerKind::SongCut:
            // For these two kinds the balloon repeats the server's own decoded text, the same text
            // that goes into the feed.
            SongNotice(payload, QString::fromUtf16(texts::kSongNoticeTitle),
                       platform::FromGbk(payload));
            return;
    }
}

void IncomingDispatch::ShowChatLine(const std::string& payload) {
    // A chat line that does not parse is dropped; the avatar address goes to the feed as the raw
    // bytes it arrived as.
    const auto line = protocol::ParseChatLine(payload);
    if (!line)
        return;
    feed_.AddText(platform::FromGbk(line->nickname), line->avatarUrl, platform::FromGbk(line->text),
                  IsOwn(line->nickname));
}

void IncomingDispatch::ShowPictureLine(const std::string& payload) {
    const auto line = protocol::ParsePictureLine(payload);
    if (!line)
        return;
    feed_.AddPicture(platform::FromGbk(line->nickname), line->avatarUrl, line->pictureUrl,
                     IsOwn(line->nickname));
}

void IncomingDispatch::SongNotice(const std::string& payload, const QString& balloonTitle,
                                  const QString& balloonText) {
    // The notice always reaches the feed; the balloon is extra and needs both a tray and the
    // balloon setting.
    feed_.AddNotice(platform::FromGbk(payload));
    if (tray_ != nullptr && settings_.BalloonsEnabled()) {
        tray_->ShowBalloon(balloonTitle, balloonText, platform::TrayIcon::BalloonIcon::Information,
                           texts::kBalloonMs);
    }
}

// Each line is judged when it arrives, so after a nickname change only lines under the new name
// count as the user's own.
bool IncomingDispatch::IsOwn(const std::string& nickname) const {
    // The user's own line is the one under the nickname as typed now, byte
    // for byte.
    return nickname == platform::ToGbk(settings_.nickname());
}

}  // namespace vinylo::client
