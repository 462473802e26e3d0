#pragma once

#include <QObject>
#include <string>

#include "client/search/search_state.h"
#include "platform/http_transfer.h"

class QLineEdit;

namespace vinylo::platform {
class OrderedRunner;
}

namespace vinylo::client {

class ClientSettings;
class JsonScript;
class SearchPage;
class SongListModel;

// The page "在线点歌" at work: the search box (black while it has the focus,
// emptied when the user goes to it, silver when left), a new search by Enter or the magnifier, load
// more, the music-source picker and its toggle. Each request is posted on a
// worker and its answer read with the client's JSON reader on this thread;
// the rows go to the results model. One request at a time: while one is
// under way the page says "加载中..." and another search or load-more is
// ignored, so the window never waits for the network.
class SongSearch : public QObject {
    Q_OBJECT

public:
    // The results list holds at most this many rows, however many an answer
    // or many load-more clicks bring.
    static constexpr int kMaxResultRows = 10000;

    SongSearch(SearchPage& page, SongListModel& results, const ClientSettings& settings,
               JsonScript& json, platform::OrderedRunner& runner,
               const platform::HttpLimits& limits, QObject* parent = nullptr);

    // Enter in the search box, or a press on the magnifier.
    void NewSearch();
    // A click on 加载更多.
    void LoadMore();

    const SearchState& state() const { return state_; }
    // A request is under way.
    bool busy() const { return busy_; }

signals:
    // A request was answered: found when the answer was read (rows may be 0).
    void answered(bool found);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Post(bool more);
    void OnAnswer(bool more, const std::string& text);
    void ShowEmptyWords();
    void ToggleSourcePicker();
    void SetStatus(const QString& text);

    SearchPage& page_;
    SongListModel& results_;
    const ClientSettings& settings_;
    JsonScript& json_;
    platform::OrderedRunner& runner_;
    platform::HttpLimits limits_;
    QLineEdit& searchBox_;  // 搜索框, the page's child
    SearchState state_;
    bool busy_ = false;
};

}  // namespace vinylo::client
