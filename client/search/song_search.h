#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "client/search/search_state.h"
#include "platform/http_transfer.h"

namespace vinylo::platform {
class OrderedRunner;
}

namespace vinylo::client {

class ClientSettings;
class JsonScript;
class SongListModel;

// The song search at work: a new search (Enter in the search box, or the
// magnifier), load more, the music source chosen. Each request is posted on
// a worker and its answer read with the client's JSON reader on this thread;
// the songs go to the results model. One request at a time: while one is
// under way the status says "加载中..." and another search or load-more is
// ignored, so the window never waits for the network. The page
// (SearchPage::Bind) hands it the words and shows what it says.
class SongSearch : public QObject {
    Q_OBJECT

public:
    // The results list holds at most this many rows, however many an answer
    // or many load-more clicks bring.
    static constexpr int kMaxResultRows = 10000;

    SongSearch(SongListModel& results, const ClientSettings& settings, JsonScript& json,
               platform::OrderedRunner& runner, const platform::HttpLimits& limits,
               QObject* parent = nullptr);

    // Enter in the search box, or a press on the magnifier.
    void NewSearch(const QString& words);
    // A click on 加载更多, with the words in the search box then.
    void LoadMore(const QString& words);
    // The item of the music-source picker.
    void ChooseSource(int index) { state_.ChooseSource(index); }

    const SearchState& state() const { return state_; }
    // A request is under way.
    bool busy() const { return busy_; }

signals:
    // The text of the page's status line.
    void statusChanged(const QString& text);
    // A load-more is under way (true) or answered (false).
    void loadingMore(bool underWay);
    // A search or load-more with nothing to search for.
    void wordsMissing();
    // A request was answered: found when the answer was read (rows may be 0).
    void answered(bool found);

private:
    void Post(bool more, const QString& words);
    void OnAnswer(bool more, const std::string& text);

    SongListModel& results_;
    const ClientSettings& settings_;
    JsonScript& json_;
    platform::OrderedRunner& runner_;
    platform::HttpLimits limits_;
    SearchState state_;
    bool busy_ = false;
};

}  // namespace vinylo::client
