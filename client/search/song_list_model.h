#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "ui/report_model.h"

namespace vinylo::client {

// A song as the lists keep it: what a search found, what this user asked for.
struct SongRecord {
    QString title{};
    QString singer{};
    QString playUrl{};
    QString coverUrl{};

    bool operator==(const SongRecord&) const = default;
};

// A list of songs (the search results, the requested songs), one record a
// row: the one home of the songs, which the list views only show. Each
// column shows one field of the record, or the row's position; the designed
// columns are given at construction. Columns appended later (a gq.ini written
// with more) show texts the row keeps as they came, so a list read from a
// file goes back into it unchanged.
class SongListModel : public ui::ReportModel {
    Q_OBJECT

public:
    // What a column shows.
    enum class Column {
        kPosition,  // 序号: the row's 1-based place
        kTitle,
        kSinger,
        kPlayUrl,
        kCoverUrl,
        kKept,  // a column past the designed ones
    };
    struct DesignedColumn {
        Column shows;
        QString title;
        int width;
    };
    // 音乐列表框 and 已点歌曲列表 as designed.
    static std::vector<DesignedColumn> SearchResultColumns();
    static std::vector<DesignedColumn> RequestedSongColumns();

    // A row as a file holds it: the song, and the texts of the columns past
    // the designed ones, in column order.
    struct Row {
        SongRecord song{};
        QStringList kept{};
    };

    explicit SongListModel(const std::vector<DesignedColumn>& columns, QObject* parent = nullptr);

    Column ColumnShows(int column) const;  // kKept past the designed columns

    int SongCount() const { return static_cast<int>(rows_.size()); }
    bool HasRow(int row) const { return row >= 0 && row < SongCount(); }
    // An empty record out of range.
    SongRecord SongAt(int row) const;

    // Many songs at the end in one step (one notice to the views).
    void Append(const std::vector<SongRecord>& songs);
    void AppendRows(std::vector<Row> rows);
    // A new row at `row`; outside 0..SongCount() it goes at the end.
    void Insert(int row, const SongRecord& song);
    // Nothing when `row` does not exist.
    void Remove(int row);
    void Clear();

    // ui::ReportModel
    int RowCount() const override { return SongCount(); }
    QString CellText(int row, int column) const override;

private:
    std::vector<Column> shows_;  // the designed columns
    std::vector<Row> rows_;
};

}  // namespace vinylo::client
