/*
 * Converts a web guest's actions into the GBK messages a desktop client sends. IdentityOf converts
 * the guest's join fields once. ClientMessageOf then builds one message per action frame, using
 * that already converted nickname, avatar and server host.
 */
#include "server/web/guest_to_room.h"

#include "protocol/client_messages.h"
#include "protocol/gbk.h"

namespace vinylo::server::web {

GuestIdentity IdentityOf(const JoinFrame& join, const std::string& serverHostUtf8) {
    return {
        .nickname = protocol::Utf8ToGbk(join.nickname),
        .avatar = protocol::Utf8ToGbk(join.avatar),
        .serverHost = protocol::Utf8ToGbk(serverHostUtf8),
    };
}

std::optional<std::string> ClientMessageOf(const GuestFrame& frame, const GuestIdentity& guest) {
    using protocol::Utf8ToGbk;
    // Identity fields are passed as they are, already GBK; only each frame's own UTF-8 texts are
    // converted here.
    if (const auto* chat = std::get_if<ChatFrame>(&frame)) {
        return protocol::BuildChatText({
            .avatarUrl = guest.avatar,
            .nickname = guest.nickname,
            .serverAddress = guest.serverHost,
            .text = Utf8ToGbk(chat->text),
        });
    }
    if (const auto* picture = std::get_if<PictureFrame>(&frame)) {
        return protocol::BuildPictureShare({
            .pictureUrl = Utf8ToGbk(picture->url),
            .avatarUrl = guest.avatar,
            .nickname = guest.nickname,
        });
    }
    if (const auto* request = std::get_if<RequestFrame>(&frame)) {
        return protocol::BuildSongRequest({
            .coverUrl = Utf8ToGbk(request->cover),
            .nickname = guest.nickname,
            .playUrl = Utf8ToGbk(request->url),
            .title = Utf8ToGbk(request->title),
            .singer = Utf8ToGbk(request->singer),
        });
    }
    if (std::holds_alternative<CutFrame>(frame))
        return protocol::BuildCutSongRequest(guest.nickname);
    // Join, unknown and malformed frames yield nullopt.
    return std::nullopt;
}

}  // namespace vinylo::server::web
