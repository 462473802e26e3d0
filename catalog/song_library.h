#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "catalog/library_scanner.h"
#include "catalog/song_index.h"

namespace vinylo::catalog {

// The library folder and the index of its songs. Scans run on a worker thread
// and replace the index in one step when they are done, so searches go on
// against the last index the whole time. A change in a watched folder (after a
// second of quiet, so a copy in progress counts once) or Rescan() starts a new
// scan; requests during a scan are folded into one more scan after it.
//
// Lives on the thread that runs the event loop; index() is safe on any thread.
class SongLibrary : public QObject {
    Q_OBJECT
public:
    // `root` must be the library folder's canonical path.
    explicit SongLibrary(std::string root, QObject* parent = nullptr);
    ~SongLibrary() override;

    const std::string& root() const { return root_; }

    // The current index; never null (empty until the first scan is done).
    std::shared_ptr<const SongIndex> index() const;

    // Starts a scan now, or right after the one that is running.
    void Rescan();

    static constexpr int kQuietMs = 1000;

signals:
    // A scan has replaced the index.
    void scanned(qsizetype songs, bool truncated);

private:
    void StartScan();
    void Finish(std::shared_ptr<const SongIndex> index,
                std::shared_ptr<LibraryScanner::Result> result);
    void Watch(const std::vector<std::string>& folders);

    const std::string root_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool scanning_ = false;
    bool again_ = false;
    bool watchLimitReported_ = false;

    mutable std::mutex mutex_;
    std::shared_ptr<const SongIndex> index_;
};

}  // namespace vinylo::catalog
