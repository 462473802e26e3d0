#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

namespace vinylo::platform {

class PacedConnection;

// Framed messages written in one turn of the event loop leave together: a
// broadcast to many connections (a chat line and the rename behind it) costs
// one send per connection, made in one pass after the turn's handlers, in the
// order the connections were first written to. The connections of one door
// share one batch.
class WriteBatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // `connection` has bytes to write; they go out at the end of this turn.
    void Add(PacedConnection* connection);
    // Writes what waits now. The door calls it once it has handled what it
    // read, so a relay leaves without another round through the event loop.
    void Flush();

private:
    std::vector<QPointer<PacedConnection>> waiting_;
    bool posted_ = false;
};

}  // namespace vinylo::platform
