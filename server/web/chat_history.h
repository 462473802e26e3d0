#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vinylo::server::web {

// The chat as guests see it: every chat item the room broadcasts (lines,
// pictures, the queue's notices and covers) gets the next id, rising by one
// for the life of the server, and the newest kItems are kept for guests who
// join later (a phone that slept catches up). Each broadcast is turned into
// its frame once; every guest it reaches gets that same frame.
class ChatHistory : public QObject {
    Q_OBJECT

public:
    static constexpr int kItems = 50;
    // The history frame stays below this; the oldest items give way.
    static constexpr std::size_t kMaxHistoryBytes = 128 * 1024;

    // `sender`: the address whose message the room is handling now (the
    // sender of a relayed line), empty for the operator's own lines.
    using Sender = std::function<QString()>;

    explicit ChatHistory(Sender sender, QObject* parent = nullptr);

    // The room is about to broadcast `message`.
    void OnBroadcast(std::string_view message);
    // The frame a guest gets for `message`: the broadcast's own when it is
    // the one under way, else its translation (nullopt: nothing).
    std::optional<QString> FrameFor(std::string_view message);
    // {"type":"history","items":[...]}, oldest first.
    QString HistoryFrame() const;
    std::int64_t LastId() const { return lastId_; }

private:
    std::function<QString()> sender_;
    std::int64_t lastId_ = 0;
    std::deque<std::string> items_;  // each a frame, UTF-8 JSON
    // The broadcast under way: its message and its frame.
    std::string currentMessage_;
    std::optional<QString> currentFrame_;
};

}  // namespace vinylo::server::web
