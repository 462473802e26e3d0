#pragma once

#include <QSize>

#include "client/chatview/chat_item.h"
#include "client/chatview/chat_text_metrics.h"

namespace vinylo::client {

// Computes where everything of an entry goes for a given view width. Sizes
// are whole pixels; quotients are rounded toward zero.
class ChatLayout {
public:
    static constexpr int kAvatarSize = 40;
    static constexpr int kEdge = 5;  // space around avatars, notices and items
    static constexpr int kGap = 12;  // between avatar and bubble or nickname
    static constexpr int kMaxTextHeight = 1000;
    // The place a picture on its way takes until it arrives.
    static constexpr QSize kLoadingPictureSize{120, 90};

    explicit ChatLayout(const ChatTextMetrics& metrics) : metrics_(metrics) {}

    // Measures what does not depend on the width (once per entry).
    void Measure(const ChatEntry& entry, ChatItem& item) const;
    // Lays `entry` out into `item` for the view width `width`.
    void Layout(const ChatEntry& entry, ChatItem& item, int width) const;
    // The width message texts wrap to in a view `width` wide.
    int TextWrapWidth(int width) const;

    // The shown size of a picture of `size` in a `maxWidth` x `maxHeight`
    // box: shrunk to fit, never enlarged, no side below 10.
    static QSize FitPicture(QSize size, int maxWidth, int maxHeight);

private:
    void LayOutNotice(ChatItem& item, int width) const;
    void LayOutMessage(const ChatEntry& entry, ChatItem& item, int width) const;
    QSize ContentSize(const ChatEntry& entry, ChatItem& item, int width) const;

    const ChatTextMetrics& metrics_;
};

}  // namespace vinylo::client
