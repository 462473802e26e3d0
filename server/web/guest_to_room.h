#pragma once

#include <optional>
#include <string>

#include "server/web/guest_frames.h"

namespace vinylo::server::web {

// Who a joined guest is to the room, as GBK bytes: what a desktop client
// puts into every message it sends.
struct GuestIdentity {
    std::string nickname;
    std::string avatar;
    // The address the guest reached the server at, without port: a
    // desktop client's ChatText names the server it connects to.
    std::string serverHost;
};

// The identity a `join` brings (UTF-8 to GBK).
GuestIdentity IdentityOf(const JoinFrame& join, const std::string& serverHostUtf8);

// The designed message a desktop client would send for the same action, as
// the room takes it: `chat` is a ChatText, `picture` a PictureShare,
// `request` a SongRequest, `cut` a CutSongRequest, each under the guest's
// nickname (and avatar). nullopt for frames that are no action in the room.
std::optional<std::string> ClientMessageOf(const GuestFrame& frame, const GuestIdentity& guest);

}  // namespace vinylo::server::web
