/*
 * Holds the song rows of a list and answers the report model's cell queries from them.
 * Construction splits the designed columns into titles and widths for the base model, and a
 * parallel list of what each column shows. CellText maps a column index through that list to a
 * record field, the row's position, or a kept text past the designed columns. Every change to
 * rows_ is wrapped in the matching begin/end insert or remove call, so the attached views stay in
 * step with the vector.
 */
#include "client/search/song_list_model.h"

namespace vinylo::client {
namespace {

// Drops the shows field, since the base model takes only title and width, kept in the same order
// as the designed columns.
std::vector<ui::ReportModel::Column> Titles(
    const std::vector<SongListModel::DesignedColumn>& columns) {
    std::vector<ui::ReportModel::Column> titles;
    titles.reserve(columns.size());
    for (const SongListModel::DesignedColumn& column : columns)
        titles.push_back({column.title, column.width});
    return titles;
}

}  // namespace

std::vector<SongListModel::DesignedColumn> SongListModel::SearchResultColumns() {
    return {{Column::kPosition, QStringLiteral("序号"), 50},
            {Column::kTitle, QStringLiteral("歌曲名称"), 100},
            {Column::kSinger, QStringLiteral("歌手名称"), 100},
            {Column::kPlayUrl, QStringLiteral("获取地址成功才能点歌"), 529},
            {Column::kCoverUrl, QStringLiteral("歌曲图片"), 50}};
}

std::vector<SongListModel::DesignedColumn> SongListModel::RequestedSongColumns() {
    return {{Column::kTitle, QStringLiteral("歌曲名称"), 150},
            {Column::kSinger, QStringLiteral("歌手名称"), 100},
            {Column::kPlayUrl, QStringLiteral("获取地址成功才能点歌"), 529},
            {Column::kCoverUrl, QStringLiteral("歌曲封面"), 50}};
}

SongListModel::SongListModel(const std::vector<DesignedColumn>& columns, QObject* parent)
    : ui::ReportModel(Titles(columns), parent) {
    shows_.reserve(columns.size());
    for (const DesignedColumn& column : columns)
        shows_.push_back(column.shows);
}

SongListModel::Column SongListModel::ColumnShows(int column) const {
    if (column >= 0 && column < static_cast<int>(shows_.size()))
        return shows_[static_cast<size_t>(column)];
    return Column::kKept;
}

SongRecord SongListModel::SongAt(int row) const {
    return HasRow(row) ? rows_[static_cast<size_t>(row)].song : SongRecord{};
}

void SongListModel::Append(const std::vector<SongRecord>& songs) {
    std::vector<Row> rows;
    rows.reserve(songs.size());
    for (const SongRecord& song : songs)
        rows.push_back({song, {}});
    AppendRows(std::move(rows));
}

void SongListModel::AppendRows(std::vector<Row> rows) {
    if (rows.empty())
        return;
    // The new rows take indices SongCount() to SongCount()+n-1; with 3 rows present and 2
    // appended, that is 3..4. The empty check above avoids announcing a range whose last index is
    // below its first.
    beginInsertRows({}, SongCount(), SongCount() + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    for (Row& row : rows)
        rows_.push_back(std::move(row));
    endInsertRows();
}

void SongListModel::Insert(int row, const SongRecord& song) {
    // Any bad index is clamped to the end, so Insert(-1, song) on a 4-row list adds row 4.
    if (row < 0 || row > SongCount())
        row = SongCount();
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, Row{song, {}});
    endInsertRows();
}

void SongListModel::Remove(int row) {
    if (!HasRow(row))
        return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void SongListModel::Clear() {
    if (rows_.empty())
        return;
    beginRemoveRows({}, 0, SongCount() - 1);
    rows_.clear();
    endRemoveRows();
}

QString SongListModel::CellText(int row, int column) const {
    if (!IsCell(row, column))
        return {};
    const Row& cells = rows_[static_cast<size_t>(row)];
    switch (ColumnShows(column)) {
        case Column::kPosition:
            // The search results only append rows, or remove them all: the
            // place now is the place the row was appended at.
            return QString::number(row + 1);
        case Column::kTitle:
            return cells.song.title;
        case Column::kSinger:
            return cells.song.singer;
        case Column::kPlayUrl:
            return cells.song.playUrl;
        case Column::kCoverUrl:
            return cells.song.coverUrl;
        case Column::kKept:
            break;
    }
    // Columns past the designed ones index kept from 0: with 4 designed columns, column 5 reads
    // kept[1], and a row with fewer kept texts shows an empty cell.
    const qsizetype kept = column - static_cast<qsizetype>(shows_.size());
    return kept < cells.kept.size() ? cells.kept[kept] : QString();
}

}  // namespace vinylo::client
