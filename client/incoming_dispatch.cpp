#include "client/incoming_dispatch.h"

#include "client/chat_feed.h"
#include "client/client_settings.h"
#include "client/client_texts.h"
#include "client/room_state.h"
#include "platform/gbk_text.h"
#include "platform/tray_icon.h"
#include "protocol/message.h"
#include "protocol/server_messages.h"

namespace vinylo::client {
namespace {

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

IncomingDispatch::IncomingDispatch(RoomState& room, const ClientSettings& settings, ChatFeed& feed,
                                   platform::TrayIcon* tray, QObject* parent)
    : QObject(parent), room_(room), settings_(settings), feed_(feed), tray_(tray) {}

void IncomingDispatch::HandleBlock(const QByteArray& block) {
    const auto message = protocol::ParseMessage(std::string_view(block.constData(), block.size()));
    if (!message)
        return;
    const std::string& payload = message->payload;
    const std::string& code = message->code;
    // Compared in this order; the first equal code decides.
    if (code == "2") {
        room_.onlineUsers().Append(Bytes(payload));
    } else if (code == "4") {
        room_.SetAnnouncement(
            platform::CutToUnits(platform::FromGbk(payload), kMaxAnnouncementChars));
    } else if (code == "5") {
        room_.onlineUsers().RemoveFirst(Bytes(payload));
    } else if (code == "6") {
        if (const auto change = protocol::ParseNameChanged(payload))
            room_.onlineUsers().ReplaceFirst(Bytes(change->oldEntry), Bytes(change->newEntry));
    } else if (code == "7") {
        room_.SetOwnAddress(Bytes(payload));
    } else if (code == "8") {
        room_.SetMuted(true);
        feed_.AddNotice(QString::fromUtf16(texts::kMutedNotice));
    } else if (code == "9") {
        room_.SetMuted(false);
        feed_.AddNotice(QString::fromUtf16(texts::kUnmutedNotice));
    } else if (code == "77") {
        ShowPictureLine(payload);
    } else if (code == "87") {
        feed_.AddCover(payload);
    } else if (code == "88") {
        // The balloon says it in the client's own words.
        SongNotice(payload, QString::fromUtf16(texts::kQueueLowTitle),
                   QString::fromUtf16(texts::kQueueLowBalloon));
    } else if (code == "89" || code == "91") {
        SongNotice(payload, QString::fromUtf16(texts::kSongNoticeTitle),
                   platform::FromGbk(payload));
    } else if (code == "3") {
        ShowChatLine(payload);
    }
}

void IncomingDispatch::ShowChatLine(const std::string& payload) {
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
    feed_.AddNotice(platform::FromGbk(payload));
    if (tray_ != nullptr && settings_.BalloonsEnabled()) {
        tray_->ShowBalloon(balloonTitle, balloonText, platform::TrayIcon::BalloonIcon::Information,
                           texts::kBalloonMs);
    }
}

bool IncomingDispatch::IsOwn(const std::string& nickname) const {
    // The user's own line is the one under the nickname as typed now, byte
    // for byte.
    return nickname == platform::ToGbk(settings_.nickname());
}

}  // namespace vinylo::client
