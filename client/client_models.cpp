#include "client/client_models.h"

namespace vinylo::client {

std::vector<ui::ReportModel::Column> SearchResultColumns() {
    return {{QStringLiteral("序号"), 50},
            {QStringLiteral("歌曲名称"), 100},
            {QStringLiteral("歌手名称"), 100},
            {QStringLiteral("获取地址成功才能点歌"), 529},
            {QStringLiteral("歌曲图片"), 50}};
}

std::vector<ui::ReportModel::Column> RequestedSongColumns() {
    return {{QStringLiteral("歌曲名称"), 150},
            {QStringLiteral("歌手名称"), 100},
            {QStringLiteral("获取地址成功才能点歌"), 529},
            {QStringLiteral("歌曲封面"), 50}};
}

ClientModels::ClientModels()
    : searchResults(SearchResultColumns()), requestedSongs(RequestedSongColumns()) {}

}  // namespace vinylo::client
