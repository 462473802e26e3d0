#pragma once

#include <QWidget>
#include <memory>
#include <unordered_map>
#include <vector>

#include "client/chatview/chat_item.h"
#include "client/chatview/chat_text_metrics.h"

class QScrollBar;

namespace vinylo::client {

// The owner-drawn, vertically scrolling list of chat items behind
// PopChatView. Each item is laid out once when it is added and again only
// when the width, the font or its nickname flag changes; the items' tops are
// kept as running sums, so an append costs the same however long the list
// is, and painting finds the first visible item by binary search.
//
// Memory is bounded however long the room talks: past kMaxItems the oldest
// items are dropped (a batch at a time), and past the image budget the
// oldest items let go of their avatar and picture (a placeholder keeps the
// picture's place, so nothing moves). Indices count from the oldest item
// still kept.
class ChatList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxItems = 10000;
    static constexpr int kDropBatch = 1000;
    // Distinct decoded images the items may hold.
    static constexpr qint64 kImageBudgetBytes = qint64{48} << 20;

    explicit ChatList(QWidget* parent = nullptr);
    ~ChatList() override;

    // Appends `item` (kind, texts, images, own, style), laying it out with
    // the list's nickname flag; returns its index.
    int Append(ChatItem item);
    void SetShowNames(bool show);
    bool showNames() const { return showNames_; }
    void ScrollToBottom();

    int count() const { return static_cast<int>(items_.size()); }
    const ChatItem& itemAt(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    // The item's top in the list's content, and in the widget as scrolled.
    int itemTop(int index) const { return tops_.at(static_cast<std::size_t>(index)); }
    int itemTopInView(int index) const;
    // The width items are laid out for (the widget less a shown scroll bar).
    int contentWidth() const;
    int contentHeight() const { return tops_.back(); }
    const ChatTextMetrics& metrics() const { return *metrics_; }
    QScrollBar* scrollBar() const { return bar_; }

    // Puts images into an item added before they arrived: its avatar, and
    // for a picture item still loading its picture (an empty one: it could
    // not be had). Nothing when the item is gone. Items below keep their
    // place on the screen when the reader is at the bottom.
    void SetImages(quint64 id, const platform::DecodedImage& avatar,
                   const platform::DecodedImage& picture);
    // The index of the item with this id, or -1.
    int IndexOf(quint64 id) const;

    void SetLimits(int maxItems, int dropBatch, qint64 imageBudgetBytes);
    // Bytes of the distinct images the items hold now.
    qint64 imageBytes() const { return imageBytes_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EnsureLayout();
    void RelayoutAll();
    void RebuildTops();
    void UpdateScrollBar();
    void PlaceScrollBar();
    bool AtBottom() const;
    void PaintItem(QPainter& painter, const ChatItem& item) const;
    void PaintMessage(QPainter& painter, const ChatItem& item) const;
    void HoldImages(const ChatItem& item);
    void LetGoImages(const ChatItem& item);
    void HoldImage(const platform::DecodedImage& image);
    void LetGoImage(const platform::DecodedImage& image);
    void KeepWithinBudget();
    void DropOldest(int count);

    std::unique_ptr<ChatTextMetrics> metrics_;
    std::vector<ChatItem> items_;
    std::vector<int> tops_{0};  // tops_[i] is item i's top; the last entry is the total
    QScrollBar* bar_;
    bool showNames_ = false;
    bool barShown_ = false;
    bool switchingBar_ = false;
    int layoutWidth_ = -1;
    int scrolledTo_ = 0;

    int maxItems_ = kMaxItems;
    int dropBatch_ = kDropBatch;
    qint64 imageBudget_ = kImageBudgetBytes;
    struct HeldImage {
        qint64 bytes = 0;
        int holders = 0;
    };
    std::unordered_map<qint64, HeldImage> heldImages_;  // by QImage::cacheKey
    qint64 imageBytes_ = 0;
    std::size_t firstUnreleased_ = 0;  // items before it hold no images
    quint64 nextId_ = 1;
};

}  // namespace vinylo::client
