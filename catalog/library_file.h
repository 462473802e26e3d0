#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vinylo::catalog {

// An open regular file inside the library folder, for reading. Opening checks
// where the file really is (after every symlink), so nothing outside the
// folder is ever read, whatever the path or the links on the way say.
class LibraryFile {
public:
    // `root` is the folder's canonical path; `relative` a path inside it without
    // "." or ".." parts. Nothing when the file is not a regular file inside
    // `root` or cannot be opened.
    static std::optional<LibraryFile> Open(const std::string& root, std::string_view relative);

    LibraryFile(LibraryFile&& other) noexcept;
    LibraryFile& operator=(LibraryFile&& other) noexcept;
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;
    ~LibraryFile();

    int64_t size() const { return size_; }
    int64_t modified() const { return modified_; }  // milliseconds since the epoch
    int descriptor() const { return fd_; }

    // Up to `length` bytes from `offset`; fewer only at the end of the file, -1
    // on a read error.
    int64_t ReadAt(int64_t offset, char* buffer, int64_t length) const;

    // The whole file when it holds at most `maxBytes`, else empty.
    QByteArray ReadAll(int64_t maxBytes) const;

private:
    explicit LibraryFile(int fd) : fd_(fd) {}

    int fd_ = -1;
    int64_t size_ = 0;
    int64_t modified_ = 0;
};

}  // namespace vinylo::catalog
