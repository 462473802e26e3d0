#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

namespace vinylo::server {

// One request waiting in the queue. The texts are the GBK bytes the request
// carried: they go back out as they came in the now-playing notices.
struct QueuedSong {
    std::string requester{};  // the nickname in the request
    std::string title{};
    std::string singer{};
    std::string url{};    // what the player plays
    std::string cover{};  // the cover picture's URL
    // The connection the request came from (IP + ":" + port); empty for a
    // song the operator queued.
    QString from{};
};

// The song queue (超级列表框2): one row per request, in the order the songs
// will play (the order of arrival unless fair share puts a request in
// another place). Row 0 is the next song; the song that plays is no longer in it. These rows
// are the queue; the window's list only shows them.
class SongQueueModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        kRequesterColumn = 0,  // 点歌用户
        kTitleColumn,          // 歌曲名称
        kSingerColumn,         // 歌手名称
        kUrlColumn,            // 歌曲地址
        kCoverColumn,          // 歌曲封面
    };
    static constexpr int kColumnCount = 5;

    // The designed width of each column, in pixels.
    static int ColumnWidth(int column);

    explicit SongQueueModel(QObject* parent = nullptr);

    void Append(QueuedSong song);
    // A new row at `row` (0 .. SongCount()); the rows from there move down.
    void Insert(int row, QueuedSong song);
    // The connection a row belongs to; nothing shown changes.
    void SetFrom(int row, const QString& from);
    // The rows in a new order: `order[i]` is the row that becomes row i.
    void Reorder(const std::vector<int>& order);
    // Nothing when `row` does not exist.
    void RemoveSong(int row);
    void Clear();
    int SongCount() const { return static_cast<int>(songs_.size()); }
    bool HasRow(int row) const { return row >= 0 && row < SongCount(); }
    const QueuedSong& SongAt(int row) const { return songs_[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<QueuedSong> songs_;
};

}  // namespace vinylo::server
