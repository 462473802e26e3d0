/*
 * Keeps the current song index and rebuilds it on a worker thread when Rescan runs or when the
 * quiet timer fires after folder changes. StartScan hands the previous index to the scanner. The
 * worker builds a SongIndex and queues Finish back onto this object's thread. Finish swaps the
 * index under the mutex, updates the watched folders, and starts another scan if one was requested
 * in the meantime.
 */
#include "catalog/song_library.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <cstdio>

namespace vinylo::catalog {

SongLibrary::SongLibrary(std::string root, QObject* parent)
    : QObject(parent), root_(std::move(root)), index_(std::make_shared<const SongIndex>()) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, &SongLibrary::Rescan);
    // Each change restarts the single-shot timer, so a burst of changes less than a second apart
    // leads to one Rescan.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &quiet_, qOverload<>(&QTimer::start));
}

SongLibrary::~SongLibrary() {
    // Tells a running scan to stop before joining the worker.
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

std::shared_ptr<const SongIndex> SongLibrary::index() const {
    std::lock_guard lock(mutex_);
    return index_;
}

void SongLibrary::Rescan() {
    // A pending quiet period is dropped, because this scan covers it.
    quiet_.stop();
    if (scanning_) {
        again_ = true;
        return;
    }
    StartScan();
}

void SongLibrary::StartScan() {
    scanning_ = true;
    again_ = false;
    if (worker_.joinable())
        worker_.join();  // the last scan has already handed its result over
    worker_ = std::thread([this, previous = index()] {
        auto result = std::make_shared<LibraryScanner::Result>(
            LibraryScanner::Scan(root_, previous.get(), &cancel_));
        if (result->cancelled)
            return;
        auto index = std::make_shared<const SongIndex>(std::move(result->songs));
        QMetaObject::invokeMethod(
            this, [this, index, result] { Finish(index, result); }, Qt::QueuedConnection);
    });
}

void SongLibrary::Finish(std::shared_ptr<const SongIndex> index,
                         std::shared_ptr<LibraryScanner::Result> result) {
    {
        std::lock_guard lock(mutex_);
        // Readers that already hold the old index keep it alive through their shared_ptr.
        index_ = index;
    }
    Watch(result->folders);
    scanning_ = false;
    emit scanned(static_cast<qsizetype>(index->size()), result->truncated);
    if (again_)
        StartScan();
}

void SongLibrary::Watch(const std::vector<std::string>& folders) {
    QSet<QString> wanted;
    for (const std::string& folder : folders)
        wanted.insert(QFile::decodeName(folder.c_str()));
    const QStringList watched = watcher_.directories();
    QStringList gone;
    for (const QString& folder : watched) {
        // QSet::remove reports whether the folder was present, so afterwards wanted holds only the
        // folders not yet watched.
        if (!wanted.remove(folder))
            gone.append(folder);
    }
    if (!gone.isEmpty())
        watcher_.removePaths(gone);
    if (wanted.isEmpty())
        return;
    const QStringList failed = watcher_.addPaths(QStringList(wanted.begin(), wanted.end()));
    if (!failed.isEmpty() && !watchLimitReported_) {
        watchLimitReported_ = true;
        std::fprintf(stderr,
                     "vinylo_catalog: cannot watch %lld folders for changes (the system's limit "
                     "of watches?); send SIGHUP to rescan after changing them\n",
                     static_cast<long long>(failed.size()));
    }
}

}  // namespace vinylo::catalog
