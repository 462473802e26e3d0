/*
 * Puts new file contents on the disk so that a crash leaves either the old file or the new one.
 * WriteFileAtomically writes through QSaveFile, forces the data to the disk, commits the rename
 * and then syncs the folder. LatestFileWriter runs that on a thread of its own. Write only
 * replaces `pending_`; Run takes `pending_` under the mutex and writes with the lock released.
 * Flush and the destructor wait on the shared `pending_`, `writing_` and `stopping_` state. A
 * failure reaches the owner through a queued signal, once for each run of failures.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vinylo::platform {
namespace {

void SyncFolder(const QString& folder) {
    // The folder is opened read-only as a directory; if it cannot be opened the sync is skipped,
    // since the rename is already committed by then.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Returns false so that callers can fail in one statement; a null `error` just drops the reason.
bool Fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

}  // namespace

bool WriteFileAtomically(const QString& path, std::string_view bytes, bool createFolder,
                         QString* error) {
    const QString folder = QFileInfo(path).absolutePath();
    // An existing folder passes; a missing one is made only when `createFolder` is set, and
    // `mkpath` failing gives the same message.
    if (!QFileInfo::exists(folder) && (!createFolder || !QDir().mkpath(folder)))
        return Fail(error, QStringLiteral("cannot make the folder %1").arg(folder));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, file.errorString());
    // A short write fails like an error does; fsync on the temporary file's handle puts its data
    // on the disk before commit renames it into place.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        // QSaveFile syncs as well (Qt 6.4); the file on disk must not depend on that.
        !file.flush() || ::fsync(file.handle()) != 0) {
        // The reason is read first, then the write is cancelled, so the file at `path` is left as
        // it was.
        const QString reason = file.errorString();
        file.cancelWriting();
        return Fail(error, reason);
    }
    if (!file.commit())
        return Fail(error, file.errorString());
    // The rename itself reaches the disk only with its folder.
    SyncFolder(folder);
    return true;
}

// `thread_` is the last member, so Run starts only after the mutex, the condition variables and
// the flags it uses at once are constructed.
LatestFileWriter::LatestFileWriter(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)), thread_([this] { Run(); }) {}

// `stopping_` is set under the lock so that Run's wait predicate sees it; Run returns only once
// `pending_` is empty.
LatestFileWriter::~LatestFileWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The thread writes what is pending before it ends.
    thread_.join();
}

void LatestFileWriter::Write(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        // Replaces any content not yet taken: Write(A) then Write(B) before the thread wakes
        // writes only B.
        pending_ = std::move(bytes);
    }
    wake_.notify_all();
}

void LatestFileWriter::Flush() {
    std::unique_lock lock(mutex_);
    // Both conditions are needed: `pending_` is already empty while the last content taken is
    // still being written.
    written_.wait(lock, [this] { return !pending_ && !writing_; });
}

int LatestFileWriter::writesDone() const {
    std::lock_guard lock(mutex_);
    return writesDone_;
}

void LatestFileWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_)
            return;  // stopping, nothing left to write
        std::string bytes = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        // The disk write runs unlocked, so Write and Flush on the GUI thread never wait for the
        // disk.
        lock.unlock();
        QString error;
        const bool ok = WriteFileAtomically(path_, bytes, true, &error);
        lock.lock();
        writing_ = false;
        if (ok) {
            ++writesDone_;
            failing_ = false;
        } else if (!failing_) {
            failing_ = true;
            // A queued call on this object runs on the thread it lives on, not on the writer
            // thread.
            QMetaObject::invokeMethod(
                this, [this, error] { emit failed(error); }, Qt::QueuedConnection);
        }
        // Waiters are woken after every attempt, failed ones too, so Flush does not hang on a
        // failing disk.
        written_.notify_all();
    }
}

}  // namespace vinylo::platform
