// Every reader of a received block, on any bytes: no crash, no read past the
// end, and every relay the server would send reads back whole with the
// client's reader (the target aborts when one does not).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/client_messages.h"
#include "protocol/gbk.h"
#include "protocol/message.h"
#include "protocol/relay.h"
#include "protocol/server_messages.h"

using namespace vinylo::protocol;

namespace {

// A relay goes out as one framed message; its readers must get exactly that
// payload and code back.
void ExpectReadable(const std::string& payload, std::string_view code) {
    const auto back = ParseMessage(Frame(payload, code));
    if (!back || back->code != code || back->payload != payload)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    GbkToUtf8(block);
    Utf8ToGbk(block);

    const auto message = ParseMessage(block);
    const std::string_view payload = message ? std::string_view(message->payload) : block;

    ParseSongRequest(payload, ClientKind::SongRequest);
    ParseSongRequest(payload, ClientKind::RepeatSongRequest);
    ParsePictureFile(payload);
    ParseCutSongRequest(payload);
    ParseChatLine(payload);
    ParsePictureLine(payload);
    ParseNameChanged(payload);

    const auto relay = RelayChatText(payload);
    const auto picture = RelayPictureShare(payload);
    // The server relays payloads it took from a block: those must read back.
    if (message && relay)
        ExpectReadable(relay->chatLinePayload, "3");
    if (message && picture)
        ExpectReadable(*picture, "77");
    if (relay)
        ParseChatLine(relay->chatLinePayload);
    if (picture)
        ParsePictureLine(*picture);
    return 0;
}
