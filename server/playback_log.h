#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "platform/player.h"

namespace vinylo::server {

class ServerRoom;

// What a server without a window says about its music, one line each: every
// song started (the now-playing line), the queue after every change (how
// many wait and the first few titles), and every change of the player's
// state. The lines are "header body" pairs, as the chat log's.
class PlaybackLog : public QObject {
    Q_OBJECT

public:
    using Line = std::function<void(const QString& header, const QString& body)>;
    // Titles named in a queue line; the count says how many wait in all.
    static constexpr int kTitlesShown = 5;

    PlaybackLog(const ServerRoom& room, Line line, QObject* parent = nullptr);

private:
    void QueueChanged();
    void PlayerStateChanged(platform::Player::State state);

    const ServerRoom& room_;
    Line line_;
};

}  // namespace vinylo::server
