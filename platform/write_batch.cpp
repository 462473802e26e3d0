/*
 * Flushes queued connections once per event-loop turn. The first Add posts one queued Flush and
 * later Adds only append. Flush clears the flag and writes each connection still alive.
 */
#include "platform/write_batch.h"

#include "platform/paced_connection.h"

#include <utility>

namespace vinylo::platform {

void WriteBatch::Add(PacedConnection* connection) {
    waiting_.emplace_back(connection);
    if (std::exchange(posted_, true))
        return;
    QMetaObject::invokeMethod(this, &WriteBatch::Flush, Qt::QueuedConnection);
}

void WriteBatch::Flush() {
    // Cleared first, so an Add made while this flush runs posts a fresh Flush.
    posted_ = false;
    if (waiting_.empty())
        return;
    // A flush adds nothing; a connection gone since is skipped.
    std::vector<QPointer<PacedConnection>> waiting;
    waiting.swap(waiting_);
    for (const QPointer<PacedConnection>& connection : waiting) {
        if (connection)
            connection->FlushFramed();
    }
}

}  // namespace vinylo::platform
