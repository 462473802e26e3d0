#pragma once

#include <QObject>
#include <QString>
#include <string>

namespace vinylo::platform {
class ClientSocket;
}

namespace vinylo::client {

class ClientSettings;
class SongListModel;

// Song requests: a search result asked for sends a SongRequest and goes to
// the top of the requested songs; a requested song asked for again sends a
// RepeatSongRequest and leaves the list as it is. Rows of the requested
// songs can be deleted one at a time or all at once. Each request says
// whether it went out; the pages (SearchPage::Bind, RequestedSongsPage::Bind)
// show it on their status lines.
class SongRequests : public QObject {
    Q_OBJECT

public:
    SongRequests(SongListModel& results, SongListModel& requested, const ClientSettings& settings,
                 platform::ClientSocket& socket, QObject* parent = nullptr);

    // The result in `row` of the search results: sent as a SongRequest and
    // recorded at the top of the requested songs, also when the send fails.
    // A row that is not there (a double-click with none selected) requests
    // nothing: an empty request would only leave an empty row behind.
    void RequestResult(int row);
    // The requested song in `row`, sent again as a RepeatSongRequest.
    void RepeatRequest(int row);
    // Nothing when `row` is not there (none selected).
    void Remove(int row);
    void Clear();

signals:
    // What became of a RequestResult, and of a RepeatRequest.
    void resultRequested(const QString& outcome);
    void repeatRequested(const QString& outcome);

private:
    bool Send(const std::string& message);

    SongListModel& results_;
    SongListModel& requested_;
    const ClientSettings& settings_;
    platform::ClientSocket& socket_;
};

}  // namespace vinylo::client
