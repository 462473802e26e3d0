/*
 * Keeps an owner-drawn, vertically scrolled view in step with a ChatHistory. History signals add,
 * relay out or drop items, and each item is laid out into a ChatItem through ChatLayout. tops_
 * holds running sums of item heights; it has one more element than items_, and its last element is
 * the total height. The scroll bar's range follows that total, and showing or hiding the bar
 * changes contentWidth, which forces a full relayout. Painting binary-searches tops_ for the first
 * damaged row and draws each item shifted to its own top.
 */
#include "client/chatview/chat_list.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "client/chatview/bubble_skin.h"
#include "client/chatview/chat_history.h"
#include "client/chatview/chat_layout.h"
#include "ui/default_avatar.h"

namespace vinylo::client {
namespace {

// Pixels per arrow-key step of the scroll bar.
constexpr int kScrollStep = 20;
const QColor kNicknameColour(0x80, 0x80, 0x80);

// Draws `image` scaled whole into `rect`. Scaled copies are kept in Qt's
// bounded pixmap cache, keyed by the shared image, so a picture or avatar
// seen many times is scaled once and memory stays bounded.
void DrawScaled(QPainter& painter, const QRect& rect, const QImage& image) {
    // An image already at the target size is drawn directly, with no scaling and no cache entry.
    if (image.size() == rect.size()) {
        painter.drawImage(rect.topLeft(), image);
        return;
    }
    // The key pairs the image's cacheKey with the target size, so one image drawn at two sizes
    // gets two entries.
    const QString key = QStringLiteral("vinylo-chat-%1-%2x%3")
                            .arg(image.cacheKey())
                            .arg(rect.width())
                            .arg(rect.height());
    QPixmap scaled;
    // On a miss, or after the cache has evicted the entry, the image is scaled again to fill the
    // rect exactly. It is drawn from the local copy even if the cache declines to keep it.
    if (!QPixmapCache::find(key, &scaled)) {
        scaled = QPixmap::fromImage(
            image.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QPixmapCache::insert(key, scaled);
    }
    painter.drawPixmap(rect.topLeft(), scaled);
}

}  // namespace

// The text metrics come from the font the widget has at construction; changeEvent replaces them
// when the font changes. The bar starts hidden with a range of 0..0.
ChatList::ChatList(ChatHistory& history, QWidget* parent)
    : QWidget(parent),
      history_(history),
      metrics_(std::make_unique<ChatTextMetrics>(font())),
      bar_(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("QuilloPopChat"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::ArrowCursor);
    bar_->hide();
    bar_->setSingleStep(kScrollStep);
    bar_->setRange(0, 0);
    // dy is the old value minus the new one. For example, moving from 0 to 100 gives -100, so the
    // drawn content shifts up 100 pixels and Qt repaints only the exposed strip. Only the content
    // width is scrolled, so the bar itself does not move.
    connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
        const int dy = scrolledTo_ - value;
        scrolledTo_ = value;
        if (isVisible()) {
            scroll(0, dy, QRect(0, 0, contentWidth(), height()));
        } else {
            update();
        }
    });
    connect(&history_, &ChatHistory::appended, this, &ChatList::OnAppended);
    connect(&history_, &ChatHistory::imagesSet, this, &ChatList::OnImagesSet);
    connect(&history_, &ChatHistory::imagesReleased, this, &ChatList::UpdateItem);
    connect(&history_, &ChatHistory::oldestDropped, this, &ChatList::OnOldestDropped);
    // Entries already in the history get items now, in order, so item i matches entry i from the
    // start.
    for (int i = 0; i < history_.count(); ++i)
        OnAppended(i);
}

ChatList::~ChatList() = default;

const ChatEntry& ChatList::EntryOf(std::size_t index) const {
    return history_.at(static_cast<int>(index));
}

int ChatList::contentWidth() const {
    return std::max(0, width() - (barShown_ ? bar_->sizeHint().width() : 0));
}

int ChatList::itemTopInView(int index) const {
    return itemTop(index) - bar_->value();
}

// EnsureLayout runs first so the new item is laid out at the same width as the others. The new top
// extends the running sum: tops_ {0,50,120} plus an item 30 high becomes {0,50,120,150}.
// UpdateScrollBar may then relay out everything if the bar appears.
void ChatList::OnAppended(int index) {
    EnsureLayout();
    const ChatEntry& entry = history_.at(index);
    ChatItem item;
    // Notices never carry the nickname flag, whatever showNames_ is.
    item.showNames = entry.kind != ChatItemKind::Notice && showNames_;
    const ChatLayout layout(*metrics_);
    layout.Measure(entry, item);
    layout.Layout(entry, item, layoutWidth_);
    tops_.push_back(tops_.back() + item.height);
    items_.push_back(std::move(item));

    UpdateScrollBar();
    UpdateItem(index);
}

void ChatList::UpdateItem(int index) {
    // Only the item's own row is repainted, and only if that row overlaps the widget.
    const QRect area(0, itemTopInView(index), contentWidth(), itemAt(index).height);
    if (area.intersects(rect()))
        update(area);
}

// When `resized` is set, only this item is laid out again, and every later top moves by the height
// difference. For example, a placeholder 90 high that grows to 200 adds 110 to each later top and
// to the total. atBottom is read before the range changes, so a reader who was at the bottom stays
// there.
void ChatList::OnImagesSet(int index, bool resized) {
    if (resized) {
        EnsureLayout();
        ChatItem& item = items_[static_cast<std::size_t>(index)];
        const bool atBottom = AtBottom();
        const int before = item.height;
        ChatLayout(*metrics_).Layout(history_.at(index), item, layoutWidth_);
        if (item.height != before) {
            for (std::size_t i = static_cast<std::size_t>(index) + 1; i < tops_.size(); ++i)
                tops_[i] += item.height - before;
            UpdateScrollBar();
            if (atBottom)
                bar_->setValue(bar_->maximum());
            update();
        }
    }
    UpdateItem(index);
}

void ChatList::OnOldestDropped(int dropCount) {
    // The count is clamped to the number of items. tops_[n], read before erasing, is the combined
    // height of the dropped items: with tops {0,40,100,…}, dropping 2 removes 100, and a value of
    // 250 becomes 150.
    const std::size_t n = std::min(items_.size(), static_cast<std::size_t>(dropCount));
    if (n == 0)
        return;
    const int removedHeight = tops_[n];
    const int value = bar_->value();
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(n));
    RebuildTops();
    UpdateScrollBar();
    // What the reader was looking at stays in place.
    bar_->setValue(std::max(0, value - removedHeight));
    update();
}

// Only non-notice items whose flag differs are laid out again. If none differ, the tops, the bar
// and the scroll position stay as they are.
void ChatList::SetShowNames(bool show) {
    showNames_ = show;
    EnsureLayout();
    const bool atBottom = AtBottom();
    const ChatLayout layout(*metrics_);
    bool changed = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        ChatItem& item = items_[i];
        const ChatEntry& entry = EntryOf(i);
        if (entry.kind == ChatItemKind::Notice || item.showNames == show)
            continue;
        item.showNames = show;
        layout.Layout(entry, item, layoutWidth_);
        changed = true;
    }
    if (!changed)
        return;
    RebuildTops();
    UpdateScrollBar();
    if (atBottom)
        ScrollToBottom();
    update();
}

void ChatList::ScrollToBottom() {
    EnsureLayout();
    bar_->setValue(bar_->maximum());
}

// This is also true when everything fits, because the range is then 0..0.
bool ChatList::AtBottom() const {
    return bar_->value() >= bar_->maximum();
}

void ChatList::EnsureLayout() {
    // A hidden widget gets its resize events only when shown; the width is
    // checked here too so adds and paints never use a stale layout.
    if (contentWidth() != layoutWidth_)
        RelayoutAll();
}

// atBottom is read before layoutWidth_ changes. Every item is then laid out at the current
// contentWidth, tops are rebuilt, and a reader who was at the bottom is kept there.
void ChatList::RelayoutAll() {
    const bool atBottom = AtBottom();
    layoutWidth_ = contentWidth();
    const ChatLayout layout(*metrics_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        layout.Layout(EntryOf(i), items_[i], layoutWidth_);
    RebuildTops();
    UpdateScrollBar();
    if (atBottom)
        bar_->setValue(bar_->maximum());
    update();
}

void ChatList::RebuildTops() {
    // The vector keeps at least one element, so contentHeight and back() stay valid with no items.
    tops_.resize(items_.size() + 1);
    int top = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        tops_[i] = top;
        top += items_[i].height;
    }
    tops_.back() = top;
}

void ChatList::UpdateScrollBar() {
    const bool needed = contentHeight() > height();
    // switchingBar_ stops the nested call that RelayoutAll makes back into this method from
    // toggling the bar again.
    if (needed != barShown_ && !switchingBar_) {
        // Showing or hiding the bar changes the width: lay everything out
        // again once for it. Narrower items are never shorter, so this does
        // not swing back.
        switchingBar_ = true;
        barShown_ = needed;
        bar_->setVisible(needed);
        PlaceScrollBar();
        RelayoutAll();
        switchingBar_ = false;
    }
    // The maximum is content height less view height: content 900 in a view 300 high gives 0..600.
    // The page step is one view height, at least 1.
    bar_->setRange(0, std::max(0, contentHeight() - height()));
    bar_->setPageStep(std::max(1, height()));
}

// The bar is placed at the right edge at full height even while hidden, so showing it needs no
// move.
void ChatList::PlaceScrollBar() {
    const int w = bar_->sizeHint().width();
    bar_->setGeometry(width() - w, 0, w, height());
}

void ChatList::resizeEvent(QResizeEvent*) {
    PlaceScrollBar();
    // A width change means a full relayout. A height-only change just adjusts the range and keeps
    // a reader who was at the bottom pinned there.
    if (contentWidth() != layoutWidth_) {
        RelayoutAll();
    } else {
        const bool atBottom = AtBottom();
        UpdateScrollBar();
        if (atBottom)
            bar_->setValue(bar_->maximum());
    }
}

void ChatList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Metrics are rebuilt from the new font and every item is measured again. wrappedForWidth
        // is set to -1, which no contentWidth can equal because contentWidth is clamped at 0.
        metrics_ = std::make_unique<ChatTextMetrics>(font());
        const ChatLayout layout(*metrics_);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            items_[i].wrappedForWidth = -1;
            layout.Measure(EntryOf(i), items_[i]);
        }
        RelayoutAll();
    }
    QWidget::changeEvent(event);
}

void ChatList::wheelEvent(QWheelEvent* event) {
    // Wheel events go to the bar only when it is shown; otherwise there is nothing to scroll.
    if (barShown_)
        QCoreApplication::sendEvent(bar_, event);
}

// Navigation keys are mapped to bar actions and accepted. Any other key goes to QWidget unhandled.
void ChatList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            bar_->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Down:
            bar_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            bar_->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            bar_->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case Qt::Key_Home:
            bar_->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        case Qt::Key_End:
            bar_->triggerAction(QAbstractSlider::SliderToMaximum);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void ChatList::paintEvent(QPaintEvent* event) {
    EnsureLayout();
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, Qt::white);
    if (items_.empty())
        return;

    const int offset = bar_->value();
    // from and to are in content coordinates. With an offset of 600 and an area from row 0 that is
    // 300 high, they are 600 and 900.
    const int from = offset + area.top();
    const int to = offset + area.top() + area.height();
    // The last item whose top is at or above the first painted row.
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, from);
    std::size_t i = it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
    painter.setClipRect(area);
    for (; i < items_.size() && tops_[i] < to; ++i) {
        painter.save();
        painter.translate(0, tops_[i] - offset);
        // Each item is clipped to its own box so nothing spills into its neighbours.
        painter.setClipRect(QRect(0, 0, layoutWidth_, items_[i].height), Qt::IntersectClip);
        PaintItem(painter, EntryOf(i), items_[i]);
        painter.restore();
    }
}

// A notice is drawn with the notice skin as a single centred line, with no avatar, tail or
// nickname.
void ChatList::PaintItem(QPainter& painter, const ChatEntry& entry, const ChatItem& item) const {
    if (entry.kind == ChatItemKind::Notice) {
        const BubbleSkin& skin = BubbleSkin::Notice();
        skin.DrawBody(painter, item.bubbleRect);
        metrics_->DrawLine(painter, item.contentRect, entry.content, Qt::AlignCenter,
                           skin.textColour());
        return;
    }
    PaintMessage(painter, entry, item);
}

void ChatList::PaintMessage(QPainter& painter, const ChatEntry& entry, const ChatItem& item) const {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A missing avatar is replaced by the shared default image.
    DrawScaled(painter, item.avatarRect,
               entry.avatar.isEmpty() ? ui::DefaultAvatar() : entry.avatar.image());

    const BubbleSkin& skin = BubbleSkin::ForStyle(entry.style);
    skin.DrawBody(painter, item.bubbleRect);
    skin.DrawTail(painter, item.bubbleRect, entry.own);

    // The nickname is drawn only when there is text and the layout gave it room. It is
    // right-aligned for the user's own messages.
    if (!entry.nickname.isEmpty() && item.nameRect.width() > 0) {
        metrics_->DrawLine(painter, item.nameRect, entry.nickname,
                           Qt::AlignTop | (entry.own ? Qt::AlignRight : Qt::AlignLeft),
                           kNicknameColour);
    }
    if (entry.kind == ChatItemKind::Text) {
        // The wrap width is derived from the width the item was laid out at, so the text breaks
        // where it was measured.
        const int wrapWidth = ChatLayout(*metrics_).TextWrapWidth(item.layoutWidth);
        metrics_->DrawWrapped(painter, item.contentRect, wrapWidth, entry.content,
                              skin.textColour());
    } else if (!entry.picture.isEmpty() && item.contentRect.width() > 0 &&
               item.contentRect.height() > 0) {
        DrawScaled(painter, item.contentRect, entry.picture.image());
    } else if ((entry.imagesReleased || entry.pictureLoading) && item.contentRect.width() > 0) {
        // An old picture given up for memory: a quiet frame where it was.
        painter.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1, Qt::DashLine));
        painter.setBrush(QColor(0xf4, 0xf4, 0xf4));
        // The half-pixel inset keeps the 1-pixel pen inside the content rect.
        painter.drawRect(QRectF(item.contentRect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

}  // namespace vinylo::client
