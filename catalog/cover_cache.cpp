/*
 * Keeps each song's cover by song id in a map paired with a most-recent-first list, all under one
 * mutex. For asks Find first; on a miss it reads the cover through CoverArt outside the lock and
 * hands the result to Keep, which replaces any old entry and evicts from the list's tail until the
 * new bytes fit under the cap. Fresh checks the song's size and time on every lookup, and for
 * covers not taken from the song file also stats the folder and picture file once `recheck_` has
 * passed. Each cover carries an ETag from a SHA-1 of its bytes and a time in seconds from its
 * source file.
 */
#include "catalog/cover_cache.h"

#include <sys/stat.h>

#include <QCryptographicHash>

#include "catalog/cover_art.h"

namespace vinylo::catalog {
namespace {

// A file's or folder's modification time in ms; 0 when it is not there.
int64_t ModifiedMs(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    // Seconds and nanoseconds become milliseconds: tv_sec 1000 with tv_nsec 500000000 gives
    // 1000500.
    return int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// The song's absolute folder, or the root itself when the song sits at the top of the library.
std::string FolderOf(const std::string& root, const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? root : root + "/" + relative.substr(0, slash);
}

}  // namespace

CoverCache::CoverCache(int64_t capBytes, std::chrono::milliseconds recheck)
    : capBytes_(capBytes), recheck_(recheck) {}

// The lock is held through Fresh, so its stats and its update of `checked` happen under it.
std::optional<CoverCache::Cover> CoverCache::Find(const std::string& root, const Song& song) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(song.id);
    if (found == entries_.end() || !Fresh(root, song, found->second.first))
        return std::nullopt;
    // splice moves the list node without copying it, so the iterator stored in the map stays
    // valid.
    recent_.splice(recent_.begin(), recent_, found->second.second);
    return found->second.first.cover;
}

CoverCache::Cover CoverCache::For(const std::string& root, const Song& song) {
    if (std::optional<Cover> kept = Find(root, song))
        return *std::move(kept);
    // Taken before the cover is looked for: a change while it is read makes
    // this entry stale at once rather than never.
    Entry entry;
    entry.checked = std::chrono::steady_clock::now();
    entry.songSize = song.size;
    entry.songModified = song.modified;
    // The folder's time changes when a picture is added to it or taken from it, which is what
    // makes such an entry stale.
    entry.folderModified = ModifiedMs(FolderOf(root, song.relativePath));
    const CoverArt::Picture picture = CoverArt::For(root, song);
    // Neither drawn nor from a picture file means embedded: such an entry only follows the song
    // file.
    entry.own = !picture.drawn && picture.file.empty();
    entry.file = picture.file;
    if (!entry.file.empty())
        entry.fileModified = ModifiedMs(root + "/" + entry.file);
    entry.cover.bytes = picture.bytes;
    entry.cover.contentType = picture.contentType;
    const QByteArray hash = QCryptographicHash::hash(picture.bytes, QCryptographicHash::Sha1);
    // The first 20 hex characters (10 bytes of the hash), quoted, form the tag.
    entry.cover.validators.etag = "\"" + hash.toHex().left(20).toStdString() + "\"";
    // Embedded and drawn covers take the song's time; milliseconds are divided down to seconds.
    entry.cover.validators.modified =
        (entry.file.empty() ? song.modified : entry.fileModified) / 1000;
    // Copied before `entry` is moved into Keep.
    Cover cover = entry.cover;
    Keep(song.id, std::move(entry));
    return cover;
}

bool CoverCache::Fresh(const std::string& root, const Song& song, Entry& entry) const {
    if (entry.songSize != song.size || entry.songModified != song.modified)
        return false;
    const auto now = std::chrono::steady_clock::now();
    // With a one-second recheck, an entry checked at t is trusted at t+0.4s without any stat.
    if (entry.own || now - entry.checked < recheck_)
        return true;
    if (ModifiedMs(FolderOf(root, song.relativePath)) != entry.folderModified ||
        (!entry.file.empty() && ModifiedMs(root + "/" + entry.file) != entry.fileModified))
        return false;
    // The trust window restarts only after both stats matched; `entry` is a non-const reference,
    // so this is allowed inside a const method.
    entry.checked = now;
    return true;
}

void CoverCache::Keep(const std::string& id, Entry entry) {
    const int64_t size = entry.cover.bytes.size();
    std::lock_guard lock(mutex_);
    // An old entry for the same id is removed first, so its bytes are not counted twice.
    if (auto found = entries_.find(id); found != entries_.end()) {
        bytes_ -= found->second.first.cover.bytes.size();
        recent_.erase(found->second.second);
        entries_.erase(found);
    }
    // A cover larger than the whole cap is not kept, and any older one was already removed.
    if (size > capBytes_)
        return;
    // Cap 32 MiB, 30 held, 4 new: tail entries go until at most 28 MiB remain.
    while (bytes_ + size > capBytes_ && !recent_.empty()) {
        auto last = entries_.find(recent_.back());
        bytes_ -= last->second.first.cover.bytes.size();
        entries_.erase(last);
        recent_.pop_back();
    }
    recent_.push_front(id);
    entries_.emplace(id, std::make_pair(std::move(entry), recent_.begin()));
    bytes_ += size;
}

int64_t CoverCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

size_t CoverCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace vinylo::catalog
