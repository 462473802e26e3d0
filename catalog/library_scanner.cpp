/*
 * Walks the library folder depth-first, collecting every folder and every audio file that
 * LibraryFile::Open accepts as a regular file inside the root. Each accepted file becomes a Song
 * through Describe, which reuses the previous index's entry when nothing about the file changed
 * and otherwise reads its tags. Song ids hash the relative path, so a file keeps its id from one
 * scan to the next. The walk ends early on cancel, on reaching kMaxSongs, or on an iterator error.
 */
#include "catalog/library_scanner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include "catalog/library_file.h"
#include "catalog/song_index.h"
#include "catalog/tag_reader.h"

namespace vinylo::catalog {
namespace fs = std::filesystem;
namespace {

// Only a leading dot counts, so ".git" is hidden; an empty file name is not.
bool Hidden(const fs::path& path) {
    const std::string name = path.filename().native();
    return !name.empty() && name.front() == '.';
}

// extension() keeps the dot, which is stripped here, so "Song.FLAC" gives "flac"; a name without
// an extension gives "", which no audio format matches.
std::string LowerExtension(const fs::path& path) {
    std::string ext = path.extension().native();
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The id alone is not enough for reuse: the path, size and modification time must all match, and
// then the old Song is returned whole without TagReader opening the file.
Song Describe(const fs::path& path, const std::string& relative, const LibraryFile& file,
              const SongIndex* previous) {
    Song song;
    song.id = LibraryScanner::IdOf(relative);
    song.relativePath = relative;
    song.size = file.size();
    song.modified = file.modified();
    if (previous) {
        const Song* old = previous->Find(song.id);
        if (old && old->relativePath == relative && old->size == song.size &&
            old->modified == song.modified)
            return *old;
    }
    const TagReader::Tags tags = TagReader::Read(file, LowerExtension(path));
    // Without a title tag the file's stem stands in, so "Blue Moon.mp3" is titled "Blue Moon".
    song.title = tags.title.empty() ? QFile::decodeName(path.stem().native().c_str()).toStdString()
                                    : tags.title;
    song.singer = tags.singer;
    song.embeddedCover = tags.hasPicture;
    return song;
}

}  // namespace

// The same relative path always gives the same id; 16 hex digits keep 64 of SHA-1's 160 bits.
std::string LibraryScanner::IdOf(const std::string& relativePath) {
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray::fromRawData(relativePath.data(), static_cast<qsizetype>(relativePath.size())),
        QCryptographicHash::Sha1);
    return hash.toHex().left(16).toStdString();
}

// The argument must already be lower case and without its dot, as LowerExtension returns it.
bool LibraryScanner::IsAudioExtension(const std::string& extension) {
    static constexpr std::array<std::string_view, 16> kAudio = {
        "mp3", "flac", "ogg", "oga", "opus", "m4a", "aac", "wav",
        "wma", "ape",  "wv",  "aif", "aiff", "mpc", "tta", "mka"};
    return std::find(kAudio.begin(), kAudio.end(), extension) != kAudio.end();
}

LibraryScanner::Result LibraryScanner::Scan(const std::string& root, const SongIndex* previous,
                                            const std::atomic<bool>* cancel) {
    Result result;
    result.folders.push_back(root);
    std::error_code error;
    // An unreadable directory is skipped rather than setting `error`; any other error, including
    // one from this constructor, ends the loop.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    for (; !error && it != end; it.increment(error)) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            break;
        }
        const fs::path& path = it->path();
        if (Hidden(path)) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code statError;
        // symlink_status does not follow links, so a symlinked directory is not a directory here
        // and is never entered.
        const fs::file_status linkStatus = it->symlink_status(statError);
        if (statError)
            continue;
        if (fs::is_directory(linkStatus)) {
            // A directory at depth kMaxDepth or deeper is neither listed nor entered; a shallower
            // one is listed and its contents are walked.
            if (it.depth() >= kMaxDepth)
                it.disable_recursion_pending();
            else
                result.folders.push_back(path.native());
            continue;
        }
        if (!IsAudioExtension(LowerExtension(path)))
            continue;
        // The checked open drops links that lead out of the folder and anything
        // that is no regular file.
        const std::string relative = path.lexically_relative(root).native();
        const std::optional<LibraryFile> file = LibraryFile::Open(root, relative);
        if (!file)
            continue;
        // The bound is checked only once a further song has opened, so `truncated` means that at
        // least one song really was left out.
        if (result.songs.size() == kMaxSongs) {
            result.truncated = true;
            break;
        }
        result.songs.push_back(Describe(path, relative, *file, previous));
    }
    return result;
}

}  // namespace vinylo::catalog
