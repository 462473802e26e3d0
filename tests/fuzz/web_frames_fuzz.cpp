// The web room's edge on any bytes, both ways: as a guest's frame (read,
// then turned into the message a desktop client sends) and as a message the
// room sends a guest (turned into its frame, which must always be JSON that
// reads back, whatever bytes the room carried). The target aborts when not.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "protocol/message.h"
#include "server/web/guest_frames.h"
#include "server/web/guest_to_room.h"
#include "server/web/room_to_guest.h"

using namespace vinylo::server::web;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const GuestFrame frame = ReadGuestFrame(bytes);
    GuestIdentity guest{"nick", "http://127.0.0.1/a.png", "127.0.0.1"};
    if (const auto* join = std::get_if<JoinFrame>(&frame))
        guest = IdentityOf(*join, "127.0.0.1");
    if (const auto message = ClientMessageOf(frame, guest)) {
        // Every action is one designed message: it reads as a message.
        if (!vinylo::protocol::ParseMessage(*message))
            std::abort();
    }

    if (const auto message = ReadRoomMessage(bytes)) {
        if (const auto out = FrameOf(*message, 1, "127.0.0.1:1")) {
            const std::string text = Dump(*out);
            if (nlohmann::json::parse(text, nullptr, false).is_discarded())
                std::abort();
        }
    }
    return 0;
}
