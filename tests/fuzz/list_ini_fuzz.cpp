// The requested-songs list (gq.ini) on any bytes, as start-up reads it and
// the closing save writes it. The list takes no more columns and rows than it
// may (and no rows past the last row section), each column's width within
// bounds; its cells are what the file's row sections say; saving it over the very file read and
// reading that again gives the same list (its texts as far as GBK carries them).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include <QString>

#include "client/search/list_ini.h"
#include "client/search/song_list_model.h"
#include "platform/gbk_text.h"
#include "platform/ini_profile.h"
#include "tests/fuzz/fuzz_check.h"

using namespace vinylo::client;
using vinylo::fuzz::Check;
using vinylo::platform::FromGbk;
using vinylo::platform::IniProfile;
using vinylo::platform::ToGbk;

namespace {

QString Carried(const QString& text) {
    return FromGbk(ToGbk(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const IniProfile file = IniProfile::FromBytes(input);
    SongListModel list(SongListModel::RequestedSongColumns());
    ReadListFromProfile(file, list);

    const QString rect = QStringLiteral("Rect");
    const int columns = std::clamp(file.ReadInt(rect, QStringLiteral("Cols")), 0, kMaxListColumns);
    // Rows past the last row section are none.
    int rows = std::clamp(file.ReadInt(rect, QStringLiteral("Rows")), 0, kMaxListRows);
    while (rows > 0 && !file.HasSection(QString::number(rows - 1)))
        --rows;
    // The list keeps its designed columns and grows to the file's.
    const int designed = static_cast<int>(SongListModel::RequestedSongColumns().size());
    Check(list.ColumnCount() == std::max(columns, designed) && list.RowCount() == rows,
          "columns or rows");
    for (int c = 0; c < columns; ++c) {
        Check(list.ColumnWidth(c) >= 0 && list.ColumnWidth(c) <= kMaxListColumnWidth,
              "a width past the bounds");
        Check(list.ColumnTitle(c) == file.ReadString(QStringLiteral("Cols"),
                                                     QStringLiteral("Name") + QString::number(c)),
              "a title not as the file says");
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            Check(list.CellText(r, c) == file.ReadString(QString::number(r), QString::number(c)),
                  "a cell not as the file says");
    }

    IniProfile saved = file;
    WriteListToProfile(saved, list, ListViewSettings{});
    SongListModel again(SongListModel::RequestedSongColumns());
    ReadListFromProfile(IniProfile::FromBytes(saved.ToBytes()), again);
    Check(again.ColumnCount() == list.ColumnCount() && again.RowCount() == list.RowCount(),
          "columns or rows changed by the save");
    for (int c = 0; c < list.ColumnCount(); ++c) {
        Check(again.ColumnWidth(c) == list.ColumnWidth(c), "a width changed by the save");
        Check(again.ColumnTitle(c) == Carried(list.ColumnTitle(c)), "a title changed by the save");
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < list.ColumnCount(); ++c)
            Check(again.CellText(r, c) == Carried(list.CellText(r, c)),
                  "a cell changed by the save");
    }
    return 0;
}
