#include "server/song_queue_model.h"

#include <algorithm>
#include <array>

#include "platform/gbk_text.h"

namespace vinylo::server {
namespace {

struct ColumnDesign {
    const char* title;
    int width;
};

constexpr std::array<ColumnDesign, SongQueueModel::kColumnCount> kColumns{{
    {"点歌用户", 80},
    {"歌曲名称", 150},
    {"歌手名称", 150},
    {"歌曲地址", 529},
    {"歌曲封面", 150},
}};

}  // namespace

int SongQueueModel::ColumnWidth(int column) {
    return column >= 0 && column < kColumnCount ? kColumns[static_cast<size_t>(column)].width : 0;
}

SongQueueModel::SongQueueModel(QObject* parent) : QAbstractTableModel(parent) {}

void SongQueueModel::Append(QueuedSong song) {
    const int row = SongCount();
    beginInsertRows({}, row, row);
    songs_.push_back(std::move(song));
    endInsertRows();
}

void SongQueueModel::Insert(int row, QueuedSong song) {
    row = std::clamp(row, 0, SongCount());
    beginInsertRows({}, row, row);
    songs_.insert(songs_.begin() + row, std::move(song));
    endInsertRows();
}

void SongQueueModel::SetFrom(int row, const QString& from) {
    if (!HasRow(row) || songs_[static_cast<size_t>(row)].from == from)
        return;
    songs_[static_cast<size_t>(row)].from = from;
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void SongQueueModel::Reorder(const std::vector<int>& order) {
    if (order.size() != songs_.size())
        return;
    bool same = true;
    for (size_t i = 0; i < order.size() && same; ++i)
        same = order[i] == static_cast<int>(i);
    if (same)
        return;
    std::vector<QueuedSong> reordered;
    reordered.reserve(order.size());
    for (int row : order)
        reordered.push_back(songs_[static_cast<size_t>(row)]);
    beginResetModel();
    songs_ = std::move(reordered);
    endResetModel();
}

void SongQueueModel::RemoveSong(int row) {
    if (!HasRow(row))
        return;
    beginRemoveRows({}, row, row);
    songs_.erase(songs_.begin() + row);
    endRemoveRows();
}

void SongQueueModel::Clear() {
    if (songs_.empty())
        return;
    beginResetModel();
    songs_.clear();
    endResetModel();
}

int SongQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : SongCount();
}

int SongQueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SongQueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !HasRow(index.row()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft));
    if (role != Qt::DisplayRole)
        return {};
    const QueuedSong& song = SongAt(index.row());
    switch (index.column()) {
        case kRequesterColumn:
            return platform::FromGbk(song.requester);
        case kTitleColumn:
            return platform::FromGbk(song.title);
        case kSingerColumn:
            return platform::FromGbk(song.singer);
        case kUrlColumn:
            return platform::FromGbk(song.url);
        case kCoverColumn:
            return platform::FromGbk(song.cover);
        default:
            return {};
    }
}

QVariant SongQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kColumns[static_cast<size_t>(section)].title);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

}  // namespace vinylo::server
