#pragma once

#include <QColor>
#include <QString>

#include "client/search/song_list_model.h"
#include "platform/ini_profile.h"
#include "ui/report_view.h"

// A song list kept in an INI file (the requested songs in gq.ini):
//   [Rect]     Rows, Cols
//   [Setting]  the view's properties (written for the record, never read)
//   [Cols]     Width0, Name0, Width1, Name1, ...
//   [0] [1]... one section per row, keys "0", "1", ... per column; each
//              column's key holds the field that column shows (title,
//              singer, play URL, cover URL for the requested songs)
// A save rewrites only the keys it writes: sections of rows beyond the
// current count stay in the file and are ignored by the load. A load takes
// no rows past the last row section the file has.
namespace vinylo::client {

// The view properties of the [Setting] section. Where Qt has no such
// property the number is ours: Border 0 (no frame) or 1 (a frame),
// SortAllow 0 (none), 1 (ascending) or 2 (descending); ShowListBorder,
// CheckBox and FlatScrollBar are 0 (a Qt tree view has no grid lines, check
// boxes or flat-scroll-bar switch) and ShowSelectAlways is 1 (Qt shows the
// selection without the focus too). Colours are written as Windows COLORREF
// numbers (red + green * 256 + blue * 65536).
struct ListViewSettings {
    int width = 0;
    int height = 0;
    int border = 1;
    bool visible = true;
    QColor textColor = Qt::black;
    QColor textBackColor = Qt::white;
    QColor backgroundColor = Qt::white;
    bool noHead = false;
    bool selectRow = true;
    bool clickHead = false;
    bool showListBorder = false;
    bool dragHead = false;
    bool editAllow = false;
    int sortAllow = 0;
    bool checkBox = false;
    bool flatScrollBar = false;
    bool selectOnly = true;
    int selectNow = -1;
    bool showSelectAlways = true;
};

// A load takes at most this many columns and rows, whatever Cols and Rows
// say, and column widths of 0 to kMaxListColumnWidth pixels.
inline constexpr int kMaxListColumns = 64;
inline constexpr int kMaxListRows = 100000;
inline constexpr int kMaxListColumnWidth = 10000;

ListViewSettings ListViewSettingsOf(const ui::ReportView& view);

// Writes the list into the profile's keys, the [Setting] section unless
// skipSettings.
void WriteListToProfile(platform::IniProfile& profile, const SongListModel& list,
                        const ListViewSettings& settings, bool skipSettings = false);
// Appends columns while the list has fewer than Cols, takes the column widths
// and titles unless skipSettings, and appends the rows at the end.
void ReadListFromProfile(const platform::IniProfile& profile, SongListModel& list,
                         bool skipSettings = false);

// The two above around reading the file and saving it once, atomically. The
// save is false, the file untouched, when it cannot be written or when a file
// is there that cannot be read (a file too large to read is replaced).
// Both do file work: a caller that must not wait can load or save the
// IniProfile on another thread and use the two above on its own.
bool SaveListToIni(const SongListModel& list, const ListViewSettings& settings, const QString& path,
                   bool skipSettings = false,
                   platform::IniProfile::Folder folder = platform::IniProfile::Folder::MustExist);
void LoadListFromIni(SongListModel& list, const QString& path, bool skipSettings = false);

}  // namespace vinylo::client
