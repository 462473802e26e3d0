#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include "platform/decoded_image.h"

namespace vinylo::client {

enum class ChatItemKind : unsigned char { Text, Notice, Picture };

// One entry of the chat history, as ChatHistory keeps it. It keeps copies of
// its texts and shares its images (the history's image store counts them).
struct ChatEntry {
    ChatItemKind kind = ChatItemKind::Notice;
    bool own = false;  // avatar, nickname and bubble on the right
    unsigned char style = 0;

    QString content;                 // text of a text message (line breaks normalised) or notice
    QString nickname;                // empty for notices
    platform::DecodedImage avatar;   // empty: the default avatar
    platform::DecodedImage picture;  // picture messages only
    // The picture's own size, which lays the entry out; kept when the history
    // lets go of the pixels (imagesReleased), so nothing moves.
    QSize pictureSize;
    bool imagesReleased = false;  // avatar and picture given up to bound memory
    // The picture is still on its way: a placeholder of
    // ChatLayout::kLoadingPictureSize stands in until SetImages brings it (or
    // says it failed).
    bool pictureLoading = false;
    quint64 id = 0;  // given by the history, rising; stays when older entries go
};

// Where the chat view draws one entry. Rects are relative to the item's
// top-left corner.
struct ChatItem {
    bool showNames = false;  // the nickname line is shown (never for a notice)

    int layoutWidth = 0;  // the width the rects were computed for
    int height = 0;

    QRect avatarRect;
    QRect bubbleRect;
    QRect contentRect;  // the text, or the picture of a picture message
    QRect nameRect;     // empty when there is no nickname line

    // Measurements kept between layouts: only the wrapped text depends on
    // the width, and switching nicknames on and off measures nothing.
    QSize lineSize;     // the notice text or the nickname on one line
    QSize wrappedSize;  // the text wrapped for `wrappedForWidth`
    int wrappedForWidth = -1;
};

}  // namespace vinylo::client
