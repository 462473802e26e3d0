/*
 * Computes where one entry is drawn at a given width. Measure stores the width-independent size of
 * the notice text or nickname, and must run before Layout, which reads it. Layout lays out either
 * a centred notice, or a message with avatar, optional name line and bubble, mirrored for own
 * entries. Wrapped text is measured again only when the width changes.
 */
#include "client/chatview/chat_layout.h"

#include <algorithm>
#include <cstdint>

namespace vinylo::client {
namespace {

constexpr int kNoticePadding = 5;
constexpr int kNoticeMinWidth = 100;
constexpr int kNoticeMinHeight = 30;
constexpr int kNameMinWidth = 100;
constexpr int kNameMinHeight = 20;
constexpr int kBubbleMinWidth = 60;
constexpr int kBubbleMinHeight = 40;
constexpr int kPictureMargin = 3;
constexpr int kPictureMaxWidth = 200;
constexpr int kPictureMinSide = 10;
// Room the text column leaves for the avatar and its gaps on both sides.
constexpr int kTextSideRoom = 110;

}  // namespace

void ChatLayout::Measure(const ChatEntry& entry, ChatItem& item) const {
    if (entry.kind == ChatItemKind::Notice) {
        item.lineSize = metrics_.MeasureLine(entry.content);
    } else if (!entry.nickname.isEmpty()) {
        item.lineSize = metrics_.MeasureLine(entry.nickname);
    }
}

void ChatLayout::Layout(const ChatEntry& entry, ChatItem& item, int width) const {
    if (entry.kind == ChatItemKind::Notice) {
        LayOutNotice(item, width);
    } else {
        LayOutMessage(entry, item, width);
    }
    item.layoutWidth = width;
}

void ChatLayout::LayOutNotice(ChatItem& item, int width) const {
    const int p = metrics_.margin();
    // The maximum is applied after the minimum, so a narrow view wins. For example, with a
    // 300-wide line, width 250 and margin 5: max(310, 100) = 310, then min with 250 - 10 - 10 =
    // 230 gives 230.
    const int maxWidth = width - 2 * p - 2 * kNoticePadding;
    int w = item.lineSize.width() + 2 * kNoticePadding;
    int h = item.lineSize.height() + 2 * kNoticePadding;
    w = std::min(std::max(w, kNoticeMinWidth), maxWidth);
    h = std::max(h, kNoticeMinHeight);
    const int left = (width - w) / 2;
    item.bubbleRect = QRect(left, kEdge, w, h);
    // Padding is applied only on the sides; the content keeps the bubble's full height.
    item.contentRect = item.bubbleRect.adjusted(kNoticePadding, 0, -kNoticePadding, 0);
    item.avatarRect = QRect();
    item.nameRect = QRect();
    item.height = kEdge + h + kEdge;
}

int ChatLayout::TextWrapWidth(int width) const {
    // For example, width 500 with margin 5 gives 380.
    return width - kTextSideRoom - 2 * metrics_.margin();
}

QSize ChatLayout::ContentSize(const ChatEntry& entry, ChatItem& item, int width) const {
    if (entry.kind == ChatItemKind::Text) {
        // The cached wrap is reused while the width is unchanged. Its height is capped at
        // kMaxTextHeight both when measured and when returned.
        if (item.wrappedForWidth != width) {
            item.wrappedSize =
                metrics_.MeasureWrapped(entry.content, TextWrapWidth(width), kMaxTextHeight);
            item.wrappedForWidth = width;
        }
        return QSize(item.wrappedSize.width(), std::min(item.wrappedSize.height(), kMaxTextHeight));
    }
    // The size is the placeholder while loading, else the stored pictureSize, which survives
    // released pixels, else the picture's own pixels.
    const QSize size = entry.pictureLoading ? kLoadingPictureSize
                       : entry.pictureSize.isValid() && !entry.pictureSize.isEmpty()
                           ? entry.pictureSize
                           : QSize(entry.picture.width(), entry.picture.height());
    if (size.isEmpty())
        return QSize(0, 0);
    // The box is at most 200 wide and three quarters as tall, e.g. 200 x 150.
    const int maxWidth = std::min(TextWrapWidth(width), kPictureMaxWidth);
    return FitPicture(size, maxWidth, maxWidth * 3 / 4);
}

void ChatLayout::LayOutMessage(const ChatEntry& entry, ChatItem& item, int width) const {
    const bool nameLine = item.showNames && !entry.nickname.isEmpty();
    int nw = 0;
    int nh = 0;
    if (nameLine) {
        // Never wider than the room beside the avatar, so the ellipsis of a
        // long nickname stays in view.
        const int room = width - kEdge - kAvatarSize - kGap - kEdge;
        // The name width is at least 100, but never more than width - 20 or the room beside the
        // avatar.
        nw = std::min({std::max(item.lineSize.width(), kNameMinWidth), width - 20, room});
        nh = std::max(item.lineSize.height(), kNameMinHeight);
    }

    const QSize content = ContentSize(entry, item, width);
    const int m = entry.kind == ChatItemKind::Text ? metrics_.margin() : kPictureMargin;

    item.avatarRect = entry.own
                          ? QRect(width - kEdge - kAvatarSize, kEdge, kAvatarSize, kAvatarSize)
                          : QRect(kEdge, kEdge, kAvatarSize, kAvatarSize);
    const int avatarLeft = item.avatarRect.left();
    const int avatarRight = avatarLeft + kAvatarSize;

    int bubbleTop = kEdge;
    if (nameLine) {
        const int left = entry.own ? avatarLeft - kGap - nw : avatarRight + kGap;
        item.nameRect = QRect(left, kEdge, nw, nh);
        bubbleTop = kEdge + nh;
    } else {
        item.nameRect = QRect();
    }

    // The bubble is at least 60 x 40. An own bubble ends kGap left of the avatar; any other starts
    // kGap right of it.
    const int bw = std::max(content.width() + 2 * m, kBubbleMinWidth);
    const int bh = std::max(content.height() + 2 * m, kBubbleMinHeight);
    const int bubbleLeft = entry.own ? avatarLeft - kGap - bw : avatarRight + kGap;
    item.bubbleRect = QRect(bubbleLeft, bubbleTop, bw, bh);
    item.contentRect = QRect(bubbleLeft + m, bubbleTop + m, content.width(), content.height());
    item.height = bubbleTop + bh + kEdge;
}

// Uses 64-bit arithmetic so that h * maxWidth cannot overflow. Width is fitted first, then height.
// With a 200 x 150 box, 800 x 600 gives 200 x 150 and 1000 x 100 gives 200 x 20. 2000 x 10 would
// give 200 x 1, which is below the minimum side and becomes 10 x 10.
QSize ChatLayout::FitPicture(QSize size, int maxWidth, int maxHeight) {
    std::int64_t w = size.width();
    std::int64_t h = size.height();
    if (w > maxWidth && w > 0) {
        h = h * maxWidth / w;
        w = maxWidth;
    }
    if (h > maxHeight && h > 0) {
        w = w * maxHeight / h;
        h = maxHeight;
    }
    if (w < kPictureMinSide || h < kPictureMinSide)
        return QSize(kPictureMinSide, kPictureMinSide);
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

}  // namespace vinylo::client
