/*
 * Opens a file under a library root so that a relative name cannot reach outside it, and reads it
 * by offset. Open refuses names with empty, "." or ".." parts. It opens the file without blocking
 * and requires a regular file. It then asks the kernel, through /proc/self/fd, where the file
 * really is and requires that to lie under the root, which also refuses links that point out. A
 * LibraryFile owns its descriptor: a move hands it over, and the destructor closes it. Size and
 * modification time are taken once, at Open.
 */
#include "catalog/library_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace vinylo::catalog {
namespace {

// No absolute path, no empty, "." or ".." part, no NUL.
bool PlainRelative(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' ||
        relative.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // Using <= makes a trailing slash yield an empty last part, so "a/" is refused, and "a//b" is
    // refused the same way.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos)
            slash = relative.size();
        const std::string_view part = relative.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

// Where the open file really is, as the kernel knows it.
std::string RealPathOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    // A result that fills the whole buffer may be truncated, so it is refused rather than
    // compared.
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
        return {};
    target.resize(static_cast<size_t>(n));
    return target;
}

}  // namespace

std::optional<LibraryFile> LibraryFile::Open(const std::string& root, std::string_view relative) {
    if (!PlainRelative(relative))
        return std::nullopt;
    const std::string path = root + "/" + std::string(relative);
    // O_NONBLOCK: a FIFO planted in the folder must not hang the request.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // The descriptor is wrapped at once so that each early return below closes it.
    LibraryFile file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const std::string real = RealPathOf(fd);
    // The root must be written exactly as the kernel reports it, with no trailing slash. The '/'
    // check keeps root "/lib" from accepting "/library/x".
    if (real.size() <= root.size() || real.compare(0, root.size(), root) != 0 ||
        real[root.size()] != '/')
        return std::nullopt;
    file.size_ = static_cast<int64_t>(info.st_size);
    // Example: tv_sec 5 and tv_nsec 250000000 give 5250 ms.
    file.modified_ =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return file;
}

LibraryFile::LibraryFile(LibraryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), modified_(other.modified_) {}

LibraryFile& LibraryFile::operator=(LibraryFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        modified_ = other.modified_;
    }
    return *this;
}

LibraryFile::~LibraryFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t LibraryFile::ReadAt(int64_t offset, char* buffer, int64_t length) const {
    int64_t done = 0;
    while (done < length) {
        // pread reads at the given offset and leaves the descriptor's file position alone.
        const ssize_t n = ::pread(fd_, buffer + done, static_cast<size_t>(length - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // An early end of file stops the loop, and the short count is returned.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

QByteArray LibraryFile::ReadAll(int64_t maxBytes) const {
    // An empty file, or one over maxBytes, gives an empty array, the same as a failed read.
    if (size_ <= 0 || size_ > maxBytes)
        return {};
    QByteArray bytes(static_cast<qsizetype>(size_), Qt::Uninitialized);
    const int64_t n = ReadAt(0, bytes.data(), size_);
    if (n < 0)
        return {};
    // If the file shrank since Open, only the bytes actually read are kept.
    bytes.truncate(static_cast<qsizetype>(n));
    return bytes;
}

}  // namespace vinylo::catalog
