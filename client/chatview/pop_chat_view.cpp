/*
 * Wraps a ChatList in a QFrame created on demand. Content reaches the list by appending ChatEntry
 * values to a ChatHistory that the list observes. The history is either borrowed or, with the
 * default constructor, owned. Nothing is added until Create succeeds: each Add call returns the
 * new entry's index or -1, and each pending call returns the entry's id for a later SetImages, or
 * 0. The nickname flag and the font given before Create are remembered and applied to the list
 * then.
 */
#include "client/chatview/pop_chat_view.h"

#include <QFrame>
#include <QVBoxLayout>
#include <algorithm>

#include "client/chatview/bubble_skin.h"

namespace vinylo::client {

PopChatView::PopChatView(ChatHistory& history) : history_(history) {}

PopChatView::PopChatView() : ownHistory_(std::make_unique<ChatHistory>()), history_(*ownHistory_) {}

PopChatView::~PopChatView() {
    // The ChatList is a child of the frame, so it is deleted along with it.
    delete frame_.data();
}

bool PopChatView::Create(QWidget* parent, int x, int y, int width, int height, int borderStyle,
                         bool showNames) {
    // The view can be created only once, and only with a parent. The frame stays hidden until it
    // is fully built.
    if (frame_ || !parent)
        return false;
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("QuilloPopChatFrame"));
    frame->hide();
    // Negative sizes are clamped to 0. A border style of 0 gives no frame; any other value gives a
    // styled panel.
    frame->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    frame->setFrameShape(borderStyle == 0 ? QFrame::NoFrame : QFrame::StyledPanel);
    auto* list = new ChatList(history_, frame);
    if (font_)
        list->setFont(*font_);
    auto* layout = new QVBoxLayout(frame);
    // Margins equal to the frame width make the list fill exactly the frame's contents.
    layout->setContentsMargins(frame->frameWidth(), frame->frameWidth(), frame->frameWidth(),
                               frame->frameWidth());
    layout->setSpacing(0);
    layout->addWidget(list);
    list->setGeometry(frame->contentsRect());
    frame_ = frame;
    list_ = list;
    // The history is cleared, even a borrowed one, so the welcome notice becomes entry 0.
    history_.Clear();
    SetShowNames(showNames);
    AddNotice(QString::fromUtf16(kWelcomeNotice));
    frame->show();
    return true;
}

void PopChatView::SetShowNames(bool show) {
    showNames_ = show;
    if (list_)
        list_->SetShowNames(show);
}

int PopChatView::Add(ChatEntry entry) {
    if (!list_)
        return -1;
    history_.Append(std::move(entry));
    // Append puts the entry at the end, so its index is the new count less one.
    return history_.count() - 1;
}

int PopChatView::AddText(const QString& nickname, const platform::DecodedImage& avatar,
                         const QString& content, bool own) {
    ChatEntry item;
    item.kind = ChatItemKind::Text;
    item.own = own;
    item.style =
        static_cast<unsigned char>(own ? BubbleSkin::Style::OwnText : BubbleSkin::Style::Others);
    item.nickname = nickname;
    item.avatar = avatar;
    item.content = ChatTextMetrics::ForWrapping(content);
    return Add(std::move(item));
}

int PopChatView::AddNotice(const QString& text) {
    ChatEntry item;
    item.kind = ChatItemKind::Notice;
    item.content = text;
    return Add(std::move(item));
}

int PopChatView::AddPicture(const QString& nickname, const platform::DecodedImage& avatar,
                            const platform::DecodedImage& picture, bool own) {
    ChatEntry item;
    item.kind = ChatItemKind::Picture;
    item.own = own;
    item.style =
        static_cast<unsigned char>(own ? BubbleSkin::Style::OwnPicture : BubbleSkin::Style::Others);
    item.nickname = nickname;
    item.avatar = avatar;
    item.picture = picture;
    // The recorded size is that of the decoded picture, which the layout fits into the bubble.
    item.pictureSize = QSize(picture.width(), picture.height());
    return Add(std::move(item));
}

quint64 PopChatView::AddTextPending(const QString& nickname, const QString& content, bool own) {
    // A pending text has no avatar yet. The returned id is 0 when the view has not been created.
    const int index = AddText(nickname, {}, content, own);
    return index < 0 ? 0 : history_.at(index).id;
}

quint64 PopChatView::AddPicturePending(const QString& nickname,
                                       const platform::DecodedImage& avatar, bool own) {
    ChatEntry item;
    item.kind = ChatItemKind::Picture;
    item.own = own;
    item.style =
        static_cast<unsigned char>(own ? BubbleSkin::Style::OwnPicture : BubbleSkin::Style::Others);
    item.nickname = nickname;
    item.avatar = avatar;
    // No picture is set yet. The list draws a dashed frame in its place until SetImages arrives
    // with the same id.
    item.pictureLoading = true;
    const int index = Add(std::move(item));
    return index < 0 ? 0 : history_.at(index).id;
}

void PopChatView::SetImages(quint64 id, const platform::DecodedImage& avatar,
                            const platform::DecodedImage& picture) {
    // The history reports the new images, and the list lays that item out again if its size
    // changed.
    history_.SetImages(id, avatar, picture);
}

void PopChatView::ScrollToBottom() {
    if (list_)
        list_->ScrollToBottom();
}

void PopChatView::SetFont(const QFont& font) {
    font_ = font;
    if (list_)
        list_->setFont(font);
}

}  // namespace vinylo::client
