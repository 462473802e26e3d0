/*
 * Drives a search: NewSearch and LoadMore set the page in the SearchState, Post hands an HTTP
 * request to the ordered runner, and OnAnswer parses the returned text with the JSON reader and
 * fills the results model. busy_ is set in Post and cleared only in OnAnswer, so a second click in
 * between is dropped. A load-more keeps the existing rows and adds to them. A new search clears
 * them when the answer arrives, not when it is asked for.
 */
#include "client/search/song_search.h"

#include <QPointer>
#include <algorithm>
#include <vector>

#include "client/client_settings.h"
#include "client/search/json_script.h"
#include "client/search/search_request.h"
#include "client/search/search_texts.h"
#include "client/search/song_list_model.h"
#include "platform/ordered_runner.h"

namespace vinylo::client {
namespace {

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString FoundStatus(int rows) {
    return QString::fromUtf16(texts::kFoundBefore) + QString::number(rows) +
           QString::fromUtf16(texts::kFoundAfter);
}

}  // namespace

SongSearch::SongSearch(SongListModel& results, const ClientSettings& settings, JsonScript& json,
                       platform::OrderedRunner& runner, const platform::HttpLimits& limits,
                       QObject* parent)
    : QObject(parent),
      results_(results),
      settings_(settings),
      json_(json),
      runner_(runner),
      limits_(limits) {}

void SongSearch::NewSearch(const QString& words) {
    if (busy_)
        return;
    state_.StartNewSearch();
    if (words.isEmpty()) {
        emit wordsMissing();
        return;
    }
    Post(false, words);
}

void SongSearch::LoadMore(const QString& words) {
    if (busy_)
        return;
    // Raised before the check, as the page has always done: a new search
    // starts at 1 again anyway.
    state_.NextPage();
    // An empty title in row 0, which SongAt also gives for an empty list, counts as no earlier
    // search to continue.
    if (results_.SongAt(0).title.isEmpty()) {
        emit wordsMissing();
        return;
    }
    emit loadingMore(true);
    Post(true, words);
}

void SongSearch::Post(bool more, const QString& words) {
    emit statusChanged(QString::fromUtf16(texts::kLoading));
    SearchRequest request{
        .endpoint = settings_.searchEndpoint().toStdString(),
        .words = words,
        .source = state_.source(),
        .page = state_.page(),
    };
    busy_ = true;
    // The answer may arrive after this object is gone; the guarded pointer turns that callback
    // into nothing.
    QPointer<SongSearch> self = this;
    const bool started = runner_.Run(
        [request = std::move(request), limits = limits_](const std::atomic<bool>& cancel) {
            return RunSearchRequest(request, limits, &cancel);
        },
        [self, more](std::string text) {
            if (self)
                self->OnAnswer(more, text);
        });
    // When the runner refuses the job, an empty answer is handled at once, so busy_ is still
    // cleared.
    if (!started)
        OnAnswer(more, {});
}

void SongSearch::OnAnswer(bool more, const std::string& text) {
    busy_ = false;
    if (more)
        emit loadingMore(false);
    const bool parsed = json_.Parse(text);
    if (!more)
        results_.Clear();
    if (!parsed) {
        // The page that did not come is asked for again by the next click.
        if (more)
            state_.PreviousPage();
        emit statusChanged(QString::fromUtf16(texts::kNothingFound));
        emit answered(false);
        return;
    }
    // Caps the list at kMaxResultRows: with 9,990 rows kept and 30 in data, only 10 are added; a
    // negative member count counts as none.
    const int count = std::min(std::max(json_.MemberCount("data"), 0),
                               std::max(kMaxResultRows - results_.SongCount(), 0));
    std::vector<SongRecord> songs;
    songs.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string element = "data[" + std::to_string(i) + "].";
        songs.push_back({.title = Text(json_.GetText(element + "title")),
                         .singer = Text(json_.GetText(element + "author")),
                         .playUrl = Text(json_.GetText(element + "url")),
                         .coverUrl = Text(json_.GetText(element + "pic"))});
    }
    results_.Append(songs);
    // A load-more reports the total now listed, a new search only what this answer brought.
    emit statusChanged(FoundStatus(more ? results_.SongCount() : count));
    emit answered(true);
}

}  // namespace vinylo::client
