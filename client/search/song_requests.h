#pragma once

#include <QObject>
#include <string>

namespace vinylo::platform {
class ClientSocket;
}

namespace vinylo::client {

class ClientSettings;
class RequestedSongsPage;
class SearchPage;
class SongListModel;

// Song requests: a double-click on a search result asks the server for that
// song and puts it at the top of the requested songs; a double-click on a
// requested song asks for it again and leaves the list as it is. The two
// buttons of the requested-songs page delete the selected row or all rows.
// Each page's status line says whether the request went out.
class SongRequests : public QObject {
    Q_OBJECT

public:
    SongRequests(SearchPage& searchPage, RequestedSongsPage& requestedPage, SongListModel& results,
                 SongListModel& requested, const ClientSettings& settings,
                 platform::ClientSocket& socket, QObject* parent = nullptr);

    // The result in `row` of the search results: sent as a SongRequest and
    // recorded at the top of the requested songs, also when the send fails.
    // A row that is not there (a double-click with none selected) requests
    // nothing: an empty request would only leave an empty row behind.
    void RequestResult(int row);
    // The requested song in `row`, sent again as a RepeatSongRequest.
    void RepeatRequest(int row);
    void DeleteSelected();
    void Clear();

private:
    bool Send(const std::string& message);

    SearchPage& searchPage_;
    RequestedSongsPage& requestedPage_;
    SongListModel& results_;
    SongListModel& requested_;
    const ClientSettings& settings_;
    platform::ClientSocket& socket_;
};

}  // namespace vinylo::client
