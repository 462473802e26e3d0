/*
 * Turns a chat history into plain text lines, one per item, in the order the view holds them.
 * Lines() walks the view from index 0 to count()-1 and formats each item by its kind. Picture
 * items get their text from PictureText(), which checks the item's state before its size.
 */
#include "tools/jukebox/chat_transcript.h"

#include "client/chatview/chat_history.h"

namespace vinylo::jukebox {
namespace {

QString PictureText(const client::ChatEntry& item) {
    // The order of these checks decides the text: a picture still loading reads as on its way even
    // if it is also released or empty, and the size is printed only when none of the three cases
    // holds.
    if (item.pictureLoading)
        return QStringLiteral("[picture on its way]");
    if (item.imagesReleased)
        return QStringLiteral("[picture, let go]");
    if (item.picture.isEmpty())
        return QStringLiteral("[no picture]");
    // For example, a 120 by 80 picture reads "[picture 120x80]".
    return QStringLiteral("[picture %1x%2]")
        .arg(item.pictureSize.width())
        .arg(item.pictureSize.height());
}

}  // namespace

QStringList ChatTranscript::Lines(const client::ChatHistory& view) {
    QStringList lines;
    for (int i = 0; i < view.count(); ++i) {
        const client::ChatEntry& item = view.at(i);
        // A kind other than these three cases adds no line, so the result can then be shorter than
        // view.count().
        switch (item.kind) {
            case client::ChatItemKind::Notice:
                lines << QStringLiteral("-- %1 --").arg(item.content);
                break;
            case client::ChatItemKind::Text:
                lines << QStringLiteral("%1: %2").arg(item.nickname, item.content);
                break;
            case client::ChatItemKind::Picture:
                lines << QStringLiteral("%1: %2").arg(item.nickname, PictureText(item));
                break;
        }
    }
    return lines;
}

}  // namespace vinylo::jukebox
