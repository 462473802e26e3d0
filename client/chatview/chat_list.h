#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "client/chatview/chat_item.h"
#include "client/chatview/chat_text_metrics.h"

class QScrollBar;

namespace vinylo::client {

class ChatHistory;

// The owner-drawn, vertically scrolling view of a ChatHistory behind
// PopChatView; it shows the history and keeps only where each entry goes.
// Each entry is laid out once when it is added and again only when the
// width, the font or its nickname flag changes; the items' tops are kept as
// running sums, so an append costs the same however long the history is,
// and painting finds the first visible item by binary search. Item i is
// where entry i of the history goes.
class ChatList : public QWidget {
    Q_OBJECT
public:
    // The history is not owned; it outlives the view.
    explicit ChatList(ChatHistory& history, QWidget* parent = nullptr);
    ~ChatList() override;

    // New items take this nickname flag; the flag is set for every item.
    void SetShowNames(bool show);
    bool showNames() const { return showNames_; }
    void ScrollToBottom();

    const ChatHistory& history() const { return history_; }
    int count() const { return static_cast<int>(items_.size()); }
    // Where the entry at `index` goes.
    const ChatItem& itemAt(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    // The item's top in the list's content, and in the widget as scrolled.
    int itemTop(int index) const { return tops_.at(static_cast<std::size_t>(index)); }
    int itemTopInView(int index) const;
    // The width items are laid out for (the widget less a shown scroll bar).
    int contentWidth() const;
    int contentHeight() const { return tops_.back(); }
    const ChatTextMetrics& metrics() const { return *metrics_; }
    QScrollBar* scrollBar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnAppended(int index);
    void OnImagesSet(int index, bool resized);
    void OnOldestDropped(int count);
    void UpdateItem(int index);
    void EnsureLayout();
    void RelayoutAll();
    void RebuildTops();
    void UpdateScrollBar();
    void PlaceScrollBar();
    bool AtBottom() const;
    void PaintItem(QPainter& painter, const ChatEntry& entry, const ChatItem& item) const;
    void PaintMessage(QPainter& painter, const ChatEntry& entry, const ChatItem& item) const;
    const ChatEntry& EntryOf(std::size_t index) const;

    ChatHistory& history_;
    std::unique_ptr<ChatTextMetrics> metrics_;
    std::vector<ChatItem> items_;
    std::vector<int> tops_{0};  // tops_[i] is item i's top; the last entry is the total
    QScrollBar* bar_;
    bool showNames_ = false;
    bool barShown_ = false;
    bool switchingBar_ = false;
    int layoutWidth_ = -1;
    int scrolledTo_ = 0;
};

}  // namespace vinylo::client
