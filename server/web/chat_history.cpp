#include "server/web/chat_history.h"

#include "server/web/room_to_guest.h"

namespace vinylo::server::web {

ChatHistory::ChatHistory(Sender sender, QObject* parent)
    : QObject(parent), sender_(std::move(sender)) {}

void ChatHistory::OnBroadcast(std::string_view message) {
    currentMessage_.assign(message);
    currentFrame_.reset();
    const auto read = ReadRoomMessage(message);
    if (!read)
        return;
    if (!IsChatItem(read->kind)) {
        if (const auto frame = FrameOf(*read))
            currentFrame_ = QString::fromStdString(Dump(*frame));
        return;
    }
    const auto frame = FrameOf(*read, lastId_ + 1, sender_().toStdString());
    if (!frame)
        return;
    ++lastId_;
    std::string text = Dump(*frame);
    currentFrame_ = QString::fromStdString(text);
    items_.push_back(std::move(text));
    if (items_.size() > static_cast<std::size_t>(kItems))
        items_.pop_front();
}

std::optional<QString> ChatHistory::FrameFor(std::string_view message) {
    if (message == currentMessage_)
        return currentFrame_;
    const auto read = ReadRoomMessage(message);
    if (!read)
        return std::nullopt;
    // A chat item that was not broadcast: one guest's own, with an id of
    // its own but not kept.
    const std::int64_t id = IsChatItem(read->kind) ? ++lastId_ : 0;
    const auto frame = FrameOf(*read, id);
    if (!frame)
        return std::nullopt;
    return QString::fromStdString(Dump(*frame));
}

QString ChatHistory::HistoryFrame() const {
    // Newest first until the bound, then written oldest first.
    std::size_t bytes = 0;
    auto first = items_.end();
    while (first != items_.begin()) {
        const std::size_t size = (first - 1)->size() + 1;
        if (bytes + size > kMaxHistoryBytes)
            break;
        bytes += size;
        --first;
    }
    std::string frame = R"({"type":"history","items":[)";
    frame.reserve(frame.size() + bytes + 2);
    for (auto it = first; it != items_.end(); ++it) {
        if (it != first)
            frame += ',';
        frame += *it;
    }
    frame += "]}";
    return QString::fromStdString(frame);
}

}  // namespace vinylo::server::web
