#pragma once

#include <QStringList>

namespace vinylo::client {
class ChatHistory;
}

namespace vinylo::jukebox {

// A chat view as text lines, one per item, as a reader sees it: notices
// between dashes, "nickname: text" for chat lines, and a picture by its
// size (or why it shows none).
class ChatTranscript {
public:
    static QStringList Lines(const client::ChatHistory& view);
};

}  // namespace vinylo::jukebox
