/*
 * Writes the server's chat log into a QTextEdit whose document keeps at most kMaximumLines blocks.
 * Each append opens a new block in the log font and the given colour.
 */
#include "server/chat_log.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/gbk_text.h"
#include "ui/skin.h"

namespace vinylo::server {

ChatLog::ChatLog(QTextEdit* box) : box_(box) {
    // Once the cap is reached, the document drops its oldest blocks from the top.
    box_->document()->setMaximumBlockCount(kMaximumLines);
}

QFont ChatLog::LogFont() {
    QFont font;
    font.setFamilies(ui::skin::CjkFamilies(QStringLiteral("宋体")));
    font.setPointSize(9);
    return font;
}

QString ChatLog::CutForLog(const QString& text) {
    if (text.size() <= kMaximumTextChars)
        return text;
    // Cut to one less than the limit so the appended ellipsis keeps the result at exactly
    // kMaximumTextChars. A 1500-character text becomes 999 characters plus "…".
    return platform::CutToUnits(text, kMaximumTextChars - 1) + QChar(0x2026);
}

void ChatLog::AppendChatLog(const QString& header, QColor headerColour, const QString& body) {
    Append(CutForLog(header), headerColour);
    Append(CutForLog(body), kBodyColour);
    // The box need not take the focus to scroll: the caller's focus stays.
    box_->moveCursor(QTextCursor::End);
    box_->ensureCursorVisible();
}

void ChatLog::Clear() {
    box_->clear();
}

void ChatLog::Append(const QString& text, QColor colour) {
    QTextCharFormat format;
    const QFont font = LogFont();
    format.setFontFamilies(font.families());
    format.setFontPointSize(font.pointSizeF());
    format.setForeground(colour);
    QTextCursor cursor(box_->document());
    cursor.movePosition(QTextCursor::End);
    // A new block before each text puts the header and the body on separate lines.
    cursor.insertBlock(QTextBlockFormat(), format);
    QString lines = text;
    // Each CRLF is turned into LF before insertion, so it counts as a single line break.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cursor.insertText(lines, format);
}

}  // namespace vinylo::server
