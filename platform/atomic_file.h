#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vinylo::platform {

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk
// and renames it over `path`, then syncs the folder: a crash at any moment
// leaves the old file or the new one, never a mix or a part. With
// `createFolder` a missing folder is made first. False, with the reason in
// `error`, on any failure; the old file is then as it was.
bool WriteFileAtomically(const QString& path, std::string_view bytes, bool createFolder,
                         QString* error = nullptr);

// Keeps one file up to date from the GUI thread without waiting for the
// disk: Write() hands over the newest content and returns at once; a thread
// of its own writes it atomically (WriteFileAtomically). Contents handed over
// while a write runs fold into one: only the newest is written next.
// Flush() waits until the newest content is on the disk; the destructor
// flushes. A failed write is reported through `failed` (on the owner's
// thread), once until a write succeeds again.
class LatestFileWriter : public QObject {
    Q_OBJECT

public:
    explicit LatestFileWriter(QString path, QObject* parent = nullptr);
    ~LatestFileWriter() override;

    const QString& path() const { return path_; }
    void Write(std::string bytes);
    void Flush();
    // How many writes reached the disk (for tests and figures).
    int writesDone() const;

signals:
    void failed(const QString& reason);

private:
    void Run();

    const QString path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::optional<std::string> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    bool failing_ = false;
    int writesDone_ = 0;
    std::thread thread_;
};

}  // namespace vinylo::platform
