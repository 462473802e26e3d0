#include "client/search/search_page.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>

#include "client/client_skin.h"
#include "client/search/search_state.h"
#include "client/search/search_texts.h"
#include "client/search/song_requests.h"
#include "client/search/song_search.h"
#include "platform/message_box.h"
#include "ui/click_label.h"
#include "ui/image_button.h"
#include "ui/main_window_shell.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/report_view.h"
#include "ui/skin.h"
#include "ui/skin_button.h"

namespace vinylo::client {
namespace {

using ui::Placed;

const QColor kTypingColour(0, 0, 0);
const QColor kLeftColour(192, 192, 192);  // silver

// The search box's colour and emptying. A child of the box that touches
// only the box: the box still gets a focus-out while the page is being
// destroyed around it.
class SearchBoxFocus : public QObject {
public:
    explicit SearchBoxFocus(QLineEdit& box) : QObject(&box), box_(box) {
        box_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &box_) {
            if (event->type() == QEvent::FocusIn) {
                SearchPage::SetSearchBoxTextColour(box_, kTypingColour);
                // Emptied when the user goes to the box, by mouse or keyboard;
                // not when Qt hands it the focus (its page shown again, the
                // window activated, its context menu closed).
                switch (static_cast<QFocusEvent*>(event)->reason()) {
                    case Qt::MouseFocusReason:
                    case Qt::TabFocusReason:
                    case Qt::BacktabFocusReason:
                    case Qt::ShortcutFocusReason:
                        box_.clear();
                        break;
                    default:
                        break;
                }
            } else if (event->type() == QEvent::FocusOut) {
                SearchPage::SetSearchBoxTextColour(box_, kLeftColour);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit& box_;
};

}  // namespace

SearchPage::SearchPage(ui::MainWindowShell& shell, ui::ReportModel& results, QWidget* parent)
    : QWidget(parent) {
    BuildBand(shell);
    results_ = Placed(new ui::ReportView(&results, this), QStringLiteral("音乐列表框"),
                      QRect(0, 64, 580, 384));
    // Rows with room around the Chinese titles.
    results_->setStyleSheet(QStringLiteral("QTreeView::item { height: 22px; }"));
    loadMore_ = Placed(new ui::SkinButton(QStringLiteral("加载更多"), this),
                       QStringLiteral("加载更多"), QRect(4, 430, 575, 36));
    status_ = Placed(new QLabel(this), QStringLiteral("透明标签1"), QRect(298, 467, 272, 26));
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kAccentDark));

    // Below the part of the page the window shows.
    pictureUrl_ = Placed(new QLineEdit(this), QStringLiteral("编辑框1"), QRect(338, 561, 160, 24));
    sharePicture_ = Placed(new ui::SkinButton(QStringLiteral("发送图片"), this),
                           QStringLiteral("发送图片"), QRect(502, 561, 72, 24));
}

void SearchPage::Bind(SongSearch& search, SongRequests& requests) {
    searchBox_->setText(QString::fromUtf16(texts::kSearchBoxStart));
    SetSearchBoxTextColour(*searchBox_, kLeftColour);
    new SearchBoxFocus(*searchBox_);
    connect(searchBox_, &QLineEdit::returnPressed, &search,
            [this, &search] { search.NewSearch(searchBox_->text()); });
    connect(searchIcon_, &ui::ClickLabel::leftPressed, &search,
            [this, &search] { search.NewSearch(searchBox_->text()); });
    connect(loadMore_, &QAbstractButton::clicked, &search,
            [this, &search] { search.LoadMore(searchBox_->text()); });
    connect(sourceToggle_, &QAbstractButton::clicked, this, &SearchPage::ToggleSourcePicker);
    sourcePicker_->setCurrentIndex(0);
    search.ChooseSource(sourcePicker_->currentIndex());
    connect(sourcePicker_, &QComboBox::currentIndexChanged, &search,
            [&search](int index) { search.ChooseSource(index); });
    sourcePicker_->hide();
    sourceHint_->show();

    connect(&search, &SongSearch::statusChanged, this, &SearchPage::ShowStatus);
    connect(&search, &SongSearch::loadingMore, this, [this](bool underWay) {
        loadMore_->setText(QString::fromUtf16(underWay ? texts::kPleaseWait : texts::kLoadMore));
    });
    connect(&search, &SongSearch::wordsMissing, this, &SearchPage::ShowWordsMissing);
    connect(&search, &SongSearch::answered, this, [this](bool found) {
        if (!found)
            platform::ShowMessageBox(window(), QString::fromUtf16(texts::kNothingFound));
    });

    connect(results_, &ui::ReportView::leftButtonDoubleClicked, &requests,
            [this, &requests] { requests.RequestResult(results_->SelectedRow()); });
    connect(&requests, &SongRequests::resultRequested, this, &SearchPage::ShowStatus);
}

void SearchPage::ShowStatus(const QString& text) {
    status_->setText(text);
}

void SearchPage::ToggleSourcePicker() {
    const bool wasShown = !sourcePicker_->isHidden();
    sourcePicker_->setHidden(wasShown);
    sourceHint_->setHidden(!wasShown);
}

void SearchPage::ShowWordsMissing() {
    QPointer<QLineEdit> box = searchBox_;
    platform::ShowMessageBox(window(), QString::fromUtf16(texts::kEmptySearchWords), {},
                             platform::MessageIcon::None, [box] {
                                 if (box)
                                     box->setFocus(Qt::OtherFocusReason);
                             });
}

void SearchPage::SetSearchBoxTextColour(QLineEdit& box, const QColor& colour) {
    // The style sheet decides the colour: a palette set beside it is lost
    // when the box is polished.
    box.setStyleSheet(
        QStringLiteral("QLineEdit#搜索框 { border: none; background: white; color: %1; }")
            .arg(colour.name()));
}

void SearchPage::BuildBand(ui::MainWindowShell& shell) {
    auto* band = new QLabel(this);
    band->setTextFormat(Qt::PlainText);
    band->setObjectName(QStringLiteral("searchBand"));
    band->setGeometry(0, 0, 580, 63);
    band->setPixmap(QPixmap::fromImage(skin::PageBandImage(band->size())));
    shell.AddDragArea(band);
    shell.AddMinimiseButton(this, QStringLiteral("最小化按钮1"), QRect(510, 0, 34, 26));
    shell.AddCloseButton(this, QStringLiteral("关闭按钮1"), QRect(546, 0, 34, 26));

    // A white field behind the box, the magnifier at its left.
    auto* field = Placed(new QLabel(this), QStringLiteral("搜索图片框"), QRect(20, 20, 190, 27));
    field->setStyleSheet(
        QStringLiteral("QLabel#搜索图片框 { background: white; border-radius: 13px; }"));
    searchIcon_ =
        Placed(new ui::ClickLabel(field), QStringLiteral("搜索歌曲"), QRect(7, 5, 16, 16));
    searchIcon_->setPixmap(QPixmap::fromImage(skin::MagnifierImage(16)));
    searchIcon_->setCursor(Qt::PointingHandCursor);
    searchIcon_->setToolTip(QStringLiteral("搜索"));
    searchBox_ = Placed(new QLineEdit(QStringLiteral("搜索"), this), QStringLiteral("搜索框"),
                        QRect(47, 24, 157, 19));
    searchBox_->setFrame(false);
    SetSearchBoxTextColour(*searchBox_, Qt::black);

    sourceToggle_ = Placed(new ui::ImageButton(skin::PaintSourceSwitchGlyph, this),
                           QStringLiteral("图形按钮"), QRect(218, 22, 25, 25));
    sourceToggle_->setToolTip(QStringLiteral("切换音乐源"));
    sourceToggle_->setCursor(Qt::PointingHandCursor);
    // The closed field 32 high, centred on the search field's line.
    sourcePicker_ =
        Placed(new QComboBox(this), QStringLiteral("音乐选择框"), QRect(251, 18, 112, 32));
    // A list view of its own, so the items take the style sheet's height.
    sourcePicker_->setView(new QListView(sourcePicker_));
    sourcePicker_->setStyleSheet(
        QStringLiteral("QComboBox#音乐选择框 QAbstractItemView::item { min-height: 26px; }"));
    for (const MusicSource& source : kMusicSources)
        sourcePicker_->addItem(QString::fromUtf16(source.label));
    sourcePicker_->hide();
    sourceHint_ = Placed(new QLabel(QStringLiteral("《点击这里切换音乐源"), this),
                         QStringLiteral("透明标签6"), QRect(250, 22, 135, 26));
    sourceHint_->setAttribute(Qt::WA_TranslucentBackground);
    sourceHint_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 220);"));
}

}  // namespace vinylo::client
