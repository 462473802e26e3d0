#include "client/search/song_search.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "client/client_settings.h"
#include "client/search/json_script.h"
#include "client/search/search_page.h"
#include "client/search/search_request.h"
#include "client/search/search_texts.h"
#include "client/search/song_list_model.h"
#include "platform/message_box.h"
#include "platform/ordered_runner.h"
#include "ui/click_label.h"
#include "ui/image_button.h"

namespace vinylo::client {
namespace {

const QColor kTypingColour(0, 0, 0);
const QColor kLeftColour(192, 192, 192);  // silver

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString FoundStatus(int rows) {
    return QString::fromUtf16(texts::kFoundBefore) + QString::number(rows) +
           QString::fromUtf16(texts::kFoundAfter);
}

}  // namespace

SongSearch::SongSearch(SearchPage& page, SongListModel& results, const ClientSettings& settings,
                       JsonScript& json, platform::OrderedRunner& runner,
                       const platform::HttpLimits& limits, QObject* parent)
    : QObject(parent),
      page_(page),
      results_(results),
      settings_(settings),
      json_(json),
      runner_(runner),
      limits_(limits),
      searchBox_(*page.searchBox()) {
    searchBox_.setText(QString::fromUtf16(texts::kSearchBoxStart));
    SearchPage::SetSearchBoxTextColour(searchBox_, kLeftColour);
    searchBox_.installEventFilter(this);
    connect(&searchBox_, &QLineEdit::returnPressed, this, &SongSearch::NewSearch);
    connect(page_.searchIcon(), &ui::ClickLabel::leftPressed, this, &SongSearch::NewSearch);
    connect(page_.loadMoreButton(), &QAbstractButton::clicked, this, &SongSearch::LoadMore);
    connect(page_.sourceToggle(), &QAbstractButton::clicked, this, &SongSearch::ToggleSourcePicker);

    QComboBox* picker = page_.sourcePicker();
    picker->setCurrentIndex(0);
    state_.ChooseSource(picker->currentIndex());
    connect(picker, &QComboBox::currentIndexChanged, this,
            [this](int index) { state_.ChooseSource(index); });
    picker->hide();
    page_.sourceHint()->show();
}

void SongSearch::NewSearch() {
    if (busy_)
        return;
    state_.StartNewSearch();
    if (page_.searchBox()->text().isEmpty()) {
        ShowEmptyWords();
        return;
    }
    Post(false);
}

void SongSearch::LoadMore() {
    if (busy_)
        return;
    // Raised before the check, as the page has always done: a new search
    // starts at 1 again anyway.
    state_.NextPage();
    if (results_.SongAt(0).title.isEmpty()) {
        ShowEmptyWords();
        return;
    }
    page_.loadMoreButton()->setText(QString::fromUtf16(texts::kPleaseWait));
    Post(true);
}

void SongSearch::ShowEmptyWords() {
    QPointer<QLineEdit> box = page_.searchBox();
    platform::ShowMessageBox(box->window(), QString::fromUtf16(texts::kEmptySearchWords), {},
                             platform::MessageIcon::None, [box] {
                                 if (box)
                                     box->setFocus(Qt::OtherFocusReason);
                             });
}

void SongSearch::Post(bool more) {
    SetStatus(QString::fromUtf16(texts::kLoading));
    SearchRequest request{
        .endpoint = settings_.searchEndpoint().toStdString(),
        .words = page_.searchBox()->text(),
        .source = state_.source(),
        .page = state_.page(),
    };
    busy_ = true;
    QPointer<SongSearch> self = this;
    const bool started = runner_.Run(
        [request = std::move(request), limits = limits_](const std::atomic<bool>& cancel) {
            return RunSearchRequest(request, limits, &cancel);
        },
        [self, more](std::string text) {
            if (self)
                self->OnAnswer(more, text);
        });
    if (!started)
        OnAnswer(more, {});
}

void SongSearch::OnAnswer(bool more, const std::string& text) {
    busy_ = false;
    if (more)
        page_.loadMoreButton()->setText(QString::fromUtf16(texts::kLoadMore));
    const bool parsed = json_.Parse(text);
    if (!more)
        results_.Clear();
    if (!parsed) {
        // The page that did not come is asked for again by the next click.
        if (more)
            state_.PreviousPage();
        const QString nothing = QString::fromUtf16(texts::kNothingFound);
        SetStatus(nothing);
        platform::ShowMessageBox(page_.window(), nothing);
        emit answered(false);
        return;
    }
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
    SetStatus(FoundStatus(more ? results_.SongCount() : count));
    emit answered(true);
}

void SongSearch::ToggleSourcePicker() {
    QComboBox* picker = page_.sourcePicker();
    const bool wasShown = !picker->isHidden();
    picker->setHidden(wasShown);
    page_.sourceHint()->setHidden(!wasShown);
}

void SongSearch::SetStatus(const QString& text) {
    page_.statusLine()->setText(text);
}

bool SongSearch::eventFilter(QObject* watched, QEvent* event) {
    // Only the box is touched here, never the page: the box still gets a
    // focus-out while the page is being destroyed around it.
    if (watched == &searchBox_) {
        if (event->type() == QEvent::FocusIn) {
            SearchPage::SetSearchBoxTextColour(searchBox_, kTypingColour);
            // Emptied when the user goes to the box, by mouse or keyboard;
            // not when Qt hands it the focus (its page shown again, the
            // window activated, its context menu closed).
            switch (static_cast<QFocusEvent*>(event)->reason()) {
                case Qt::MouseFocusReason:
                case Qt::TabFocusReason:
                case Qt::BacktabFocusReason:
                case Qt::ShortcutFocusReason:
                    searchBox_.clear();
                    break;
                default:
                    break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            SearchPage::SetSearchBoxTextColour(searchBox_, kLeftColour);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vinylo::client
