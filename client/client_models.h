#pragma once

#include "client/client_settings.h"
#include "client/room_state.h"
#include "ui/report_model.h"

namespace vinylo::client {

// Everything one client knows, each piece in one place: the user's own
// values, the room as the server described it, the search results and the
// songs this user requested. The window shows them; the components change
// them.
struct ClientModels {
    ClientModels();

    ClientSettings settings;
    RoomState room;
    ui::ReportModel searchResults;   // 音乐列表框
    ui::ReportModel requestedSongs;  // 已点歌曲列表
};

// The designed columns of the two lists.
std::vector<ui::ReportModel::Column> SearchResultColumns();
std::vector<ui::ReportModel::Column> RequestedSongColumns();

}  // namespace vinylo::client
