#include "client/search/list_ini.h"

#include <QHeaderView>
#include <algorithm>
#include <vector>

namespace vinylo::client {
namespace {

const QString kRect = QStringLiteral("Rect");
const QString kSetting = QStringLiteral("Setting");
const QString kCols = QStringLiteral("Cols");

QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// True and false as the settings files write them.
QString TruthText(bool on) {
    return on ? QStringLiteral("真") : QStringLiteral("假");
}

QString ColorRef(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return QString::number(rgb.red() + rgb.green() * 256 + rgb.blue() * 65536);
}

void WriteSettings(platform::IniProfile& profile, const ListViewSettings& s) {
    const std::pair<const char*, QString> keys[] = {
        {"Width", QString::number(s.width)},
        {"Height", QString::number(s.height)},
        {"Border", QString::number(s.border)},
        {"Visible", TruthText(s.visible)},
        {"TextColor", ColorRef(s.textColor)},
        {"TextBackColor", ColorRef(s.textBackColor)},
        {"BackgroundColor", ColorRef(s.backgroundColor)},
        {"NoHead", Flag(s.noHead)},
        {"SelectRow", Flag(s.selectRow)},
        {"ClickHead", Flag(s.clickHead)},
        {"ShowListBorder", Flag(s.showListBorder)},
        {"DragHead", Flag(s.dragHead)},
        {"EditAllow", Flag(s.editAllow)},
        {"SortAllow", QString::number(s.sortAllow)},
        {"CheckBox", Flag(s.checkBox)},
        {"FlatScrollBar", Flag(s.flatScrollBar)},
        {"SelectOnly", Flag(s.selectOnly)},
        {"SelectNow", QString::number(s.selectNow)},
        {"ShowSelectAlways", Flag(s.showSelectAlways)},
    };
    for (const auto& [key, value] : keys)
        profile.WriteString(kSetting, QString::fromLatin1(key), value);
}

QString WidthKey(int column) {
    return QStringLiteral("Width") + QString::number(column);
}

QString NameKey(int column) {
    return QStringLiteral("Name") + QString::number(column);
}

// A cell read from the file into the field its column shows.
void Put(SongListModel::Row& row, SongListModel::Column shows, QString text) {
    switch (shows) {
        case SongListModel::Column::kTitle:
            row.song.title = std::move(text);
            return;
        case SongListModel::Column::kSinger:
            row.song.singer = std::move(text);
            return;
        case SongListModel::Column::kPlayUrl:
            row.song.playUrl = std::move(text);
            return;
        case SongListModel::Column::kCoverUrl:
            row.song.coverUrl = std::move(text);
            return;
        case SongListModel::Column::kPosition:  // the row's place, not kept
            return;
        case SongListModel::Column::kKept:
            row.kept.append(std::move(text));
            return;
    }
}

}  // namespace

ListViewSettings ListViewSettingsOf(const ui::ReportView& view) {
    ListViewSettings s;
    s.width = view.width();
    s.height = view.height();
    s.border = view.frameShape() == QFrame::NoFrame ? 0 : 1;
    s.visible = !view.isHidden();
    s.textColor = view.palette().color(QPalette::Text);
    s.textBackColor = view.palette().color(QPalette::Base);
    s.backgroundColor = view.palette().color(QPalette::Base);
    s.noHead = view.isHeaderHidden();
    s.selectRow = view.selectionBehavior() == QAbstractItemView::SelectRows;
    s.clickHead = view.header()->sectionsClickable();
    s.dragHead = view.header()->sectionsMovable();
    s.editAllow = view.editTriggers() != QAbstractItemView::NoEditTriggers;
    if (view.isSortingEnabled())
        s.sortAllow = view.header()->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : 2;
    s.selectOnly = view.selectionMode() == QAbstractItemView::SingleSelection;
    s.selectNow = view.SelectedRow();
    return s;
}

void WriteListToProfile(platform::IniProfile& profile, const SongListModel& list,
                        const ListViewSettings& settings, bool skipSettings) {
    const int rows = list.RowCount();
    const int columns = list.ColumnCount();
    profile.WriteInt(kRect, QStringLiteral("Rows"), rows);
    profile.WriteInt(kRect, QStringLiteral("Cols"), columns);
    if (!skipSettings)
        WriteSettings(profile, settings);
    for (int c = 0; c < columns; ++c) {
        profile.WriteInt(kCols, WidthKey(c), list.ColumnWidth(c));
        profile.WriteString(kCols, NameKey(c), list.ColumnTitle(c));
    }
    for (int r = 0; r < rows; ++r) {
        const QString section = QString::number(r);
        for (int c = 0; c < columns; ++c)
            profile.WriteString(section, QString::number(c), list.CellText(r, c));
    }
}

void ReadListFromProfile(const platform::IniProfile& profile, SongListModel& list,
                         bool skipSettings) {
    const int columns =
        std::clamp(profile.ReadInt(kRect, QStringLiteral("Cols")), 0, kMaxListColumns);
    while (list.ColumnCount() < columns)
        list.AppendColumn();
    if (!skipSettings) {
        for (int c = 0; c < columns; ++c) {
            list.SetColumnWidth(
                c, std::clamp(profile.ReadInt(kCols, WidthKey(c)), 0, kMaxListColumnWidth));
            list.SetColumnTitle(c, profile.ReadString(kCols, NameKey(c)));
        }
    }
    // Every row the list saves has a section of its own. Rows past the last
    // section in the file are none (a damaged count would otherwise make a
    // tiny file load, and save again, a hundred thousand empty rows); a row
    // whose section is missing is empty.
    int rows = std::clamp(profile.ReadInt(kRect, QStringLiteral("Rows")), 0, kMaxListRows);
    while (rows > 0 && !profile.HasSection(QString::number(rows - 1)))
        --rows;
    std::vector<SongListModel::Row> read;
    read.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const QString section = QString::number(r);
        SongListModel::Row row;
        if (profile.HasSection(section)) {
            for (int c = 0; c < std::max(columns, 1); ++c)
                Put(row, list.ColumnShows(c), profile.ReadString(section, QString::number(c)));
        }
        read.push_back(std::move(row));
    }
    list.AppendRows(std::move(read));
}

bool SaveListToIni(const SongListModel& list, const ListViewSettings& settings, const QString& path,
                   bool skipSettings, platform::IniProfile::Folder folder) {
    platform::IniProfile profile = platform::IniProfile::Load(path);
    // Never replace a file whose keys could not be read and kept.
    if (profile.source() == platform::IniProfile::Source::Unreadable)
        return false;
    WriteListToProfile(profile, list, settings, skipSettings);
    return profile.Save(path, folder);
}

void LoadListFromIni(SongListModel& list, const QString& path, bool skipSettings) {
    ReadListFromProfile(platform::IniProfile::Load(path), list, skipSettings);
}

}  // namespace vinylo::client
