#include "client/search/song_requests.h"

#include <QLabel>
#include <QPushButton>
#include <string>

#include "client/client_settings.h"
#include "client/search/requested_songs_page.h"
#include "client/search/search_page.h"
#include "client/search/search_texts.h"
#include "platform/client_socket.h"
#include "platform/gbk_text.h"
#include "protocol/client_messages.h"
#include "ui/report_model.h"
#include "ui/report_view.h"

namespace vinylo::client {
namespace {

// The columns each list keeps a song's values in.
struct SongColumns {
    int title;
    int singer;
    int playUrl;
    int coverUrl;
};
constexpr SongColumns kResultColumns{1, 2, 3, 4};
constexpr SongColumns kRequestedColumns{0, 1, 2, 3};

struct Song {
    QString title;
    QString singer;
    QString playUrl;
    QString coverUrl;
};

Song SongAt(const ui::ReportModel& list, int row, SongColumns columns) {
    return {list.CellText(row, columns.title), list.CellText(row, columns.singer),
            list.CellText(row, columns.playUrl), list.CellText(row, columns.coverUrl)};
}

protocol::SongRequestFields Fields(const Song& song, const QString& nickname) {
    return {.coverUrl = platform::ToGbk(song.coverUrl),
            .nickname = platform::ToGbk(nickname),
            .playUrl = platform::ToGbk(song.playUrl),
            .title = platform::ToGbk(song.title),
            .singer = platform::ToGbk(song.singer)};
}

QString Outcome(bool sent, const QString& title) {
    if (!sent)
        return QString::fromUtf16(texts::kRequestFailed);
    return QString::fromUtf16(texts::kRequestedBefore) + title +
           QString::fromUtf16(texts::kRequestedAfter);
}

}  // namespace

SongRequests::SongRequests(SearchPage& searchPage, RequestedSongsPage& requestedPage,
                           ui::ReportModel& results, ui::ReportModel& requested,
                           const ClientSettings& settings, platform::ClientSocket& socket,
                           QObject* parent)
    : QObject(parent),
      searchPage_(searchPage),
      requestedPage_(requestedPage),
      results_(results),
      requested_(requested),
      settings_(settings),
      socket_(socket) {
    connect(searchPage_.results(), &ui::ReportView::leftButtonDoubleClicked, this,
            [this] { RequestResult(searchPage_.results()->SelectedRow()); });
    connect(requestedPage_.list(), &ui::ReportView::leftButtonDoubleClicked, this,
            [this] { RepeatRequest(requestedPage_.list()->SelectedRow()); });
    connect(requestedPage_.deleteSelectedButton(), &QAbstractButton::clicked, this,
            &SongRequests::DeleteSelected);
    connect(requestedPage_.clearButton(), &QAbstractButton::clicked, this, &SongRequests::Clear);
}

bool SongRequests::Send(const std::string& message) {
    return socket_.Send(QByteArray(message.data(), static_cast<qsizetype>(message.size())));
}

void SongRequests::RequestResult(int row) {
    if (row < 0 || row >= results_.RowCount())
        return;
    const Song song = SongAt(results_, row, kResultColumns);
    const bool sent = Send(protocol::BuildSongRequest(Fields(song, settings_.nickname())));
    searchPage_.statusLine()->setText(Outcome(sent, song.title));
    requested_.InsertRow(0, {song.title, song.singer, song.playUrl, song.coverUrl});
}

void SongRequests::RepeatRequest(int row) {
    if (row < 0 || row >= requested_.RowCount())
        return;
    const Song song = SongAt(requested_, row, kRequestedColumns);
    const bool sent = Send(protocol::BuildRepeatSongRequest(Fields(song, settings_.nickname())));
    requestedPage_.statusLine()->setText(Outcome(sent, song.title));
}

void SongRequests::DeleteSelected() {
    const int row = requestedPage_.list()->SelectedRow();
    if (row >= 0)
        requested_.RemoveRow(row);
}

void SongRequests::Clear() {
    requested_.RemoveAllRows();
}

}  // namespace vinylo::client
