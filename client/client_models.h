#pragma once

#include "client/chatview/chat_history.h"
#include "client/client_settings.h"
#include "client/room_state.h"
#include "client/search/song_list_model.h"

namespace vinylo::client {

// Everything one client knows, each piece in one place: the user's own
// values, the room as the server described it, what the room said, the
// search results and the songs this user requested. The window shows them;
// the components change them.
struct ClientModels {
    ClientModels();

    ClientSettings settings;
    RoomState room;
    ChatHistory chat;              // the chat view's entries and their images
    SongListModel searchResults;   // 音乐列表框
    SongListModel requestedSongs;  // 已点歌曲列表
};

}  // namespace vinylo::client
