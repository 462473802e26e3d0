/*
 * Finds a song's cover by trying, in order, the picture embedded in its tags, a picture file in
 * the song's folder named after the song, then one named like a folder cover, and falls back to a
 * sleeve drawn from the song id. Every candidate goes through Decodable, which keeps bytes only
 * when ImageCheck names a content type and decodes them, so a broken picture is passed over rather
 * than served. Beside also reports which file matched, so For can hand its path on for later
 * checks.
 */
#include "catalog/cover_art.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>

#include "catalog/drawn_pictures.h"
#include "catalog/image_check.h"
#include "catalog/library_file.h"
#include "catalog/tag_reader.h"

namespace vinylo::catalog {
namespace {

// The extension loop is the outer one in Beside, so for one base name a ".jpg" is tried before a
// ".png".
constexpr std::array<const char*, 5> kPictureExtensions = {"jpg", "jpeg", "png", "gif", "bmp"};
// Tried in this order, and only after no picture named like the song itself was found.
constexpr std::array<const char*, 4> kFolderCoverNames = {"cover", "folder", "front", "album"};

// The folder part of a relative path ("" for the library folder itself).
std::string FolderOf(const std::string& relative) {
    // For "a/b/c.mp3" this gives "a/b"; for "c.mp3", with no slash, it gives "".
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    // An empty folder adds no slash, so a file at the top stays "cover.jpg" rather than
    // "/cover.jpg".
    return folder.empty() ? name : folder + "/" + name;
}

// An empty result means unusable: ContentType gives an empty string for bytes it does not
// recognise, and bytes that fail to decode are dropped too.
QByteArray Decodable(QByteArray bytes) {
    if (bytes.isEmpty() || ImageCheck::ContentType(bytes)[0] == '\0' ||
        ImageCheck::Decode(bytes).isEmpty())
        return {};
    return bytes;
}

}  // namespace

QByteArray CoverArt::Embedded(const std::string& root, const Song& song) {
    if (!song.embeddedCover)
        return {};
    const auto file = LibraryFile::Open(root, song.relativePath);
    if (!file)
        return {};
    // The lower-cased suffix ("Song.MP3" gives "mp3") is passed to the tag reader along with the
    // size cap.
    const QString suffix =
        QFileInfo(QFile::decodeName(song.relativePath.c_str())).suffix().toLower();
    return Decodable(TagReader::EmbeddedPicture(*file, suffix.toStdString(), kMaxCoverBytes));
}

QByteArray CoverArt::Beside(const std::string& root, const Song& song, std::string& file) {
    const std::string folder = FolderOf(song.relativePath);
    // completeBaseName drops only the last suffix, so "a.b.flac" gives the stem "a.b".
    const QString stem = QFileInfo(QFile::decodeName(song.relativePath.c_str())).completeBaseName();
    // Names are compared without regard to case, as people name these files.
    const QDir dir(QFile::decodeName(Join(root, folder).c_str()));
    // The listing is sorted by name, which fixes which of several case-insensitive matches is
    // tried first.
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    auto find = [&](const QString& base) -> QByteArray {
        for (const char* ext : kPictureExtensions) {
            const QString wanted = base + QLatin1Char('.') + QLatin1String(ext);
            for (const QString& name : names) {
                if (name.compare(wanted, Qt::CaseInsensitive) != 0)
                    continue;
                const std::string relative = Join(folder, QFile::encodeName(name).toStdString());
                const auto opened = LibraryFile::Open(root, relative);
                // A match that cannot be opened, or does not decode, moves on to the next
                // candidate.
                if (!opened)
                    continue;
                if (QByteArray bytes = Decodable(opened->ReadAll(kMaxCoverBytes));
                    !bytes.isEmpty()) {
                    // Set only on success, so `file` stays empty when nothing beside the song was
                    // usable.
                    file = relative;
                    return bytes;
                }
            }
        }
        return {};
    };
    if (QByteArray bytes = find(stem); !bytes.isEmpty())
        return bytes;
    for (const char* base : kFolderCoverNames) {
        if (QByteArray bytes = find(QLatin1String(base)); !bytes.isEmpty())
            return bytes;
    }
    return {};
}

CoverArt::Picture CoverArt::For(const std::string& root, const Song& song) {
    std::string file;
    // An embedded picture leaves `file` empty; CoverCache relies on that to tell it apart from a
    // picture file.
    QByteArray bytes = Embedded(root, song);
    if (bytes.isEmpty())
        bytes = Beside(root, song, file);
    if (!bytes.isEmpty())
        return {bytes, ImageCheck::ContentType(bytes), false, file};
    // Drawn from the song id, so a song without a cover gets the same sleeve on every call.
    return {DrawnPictures::Cover(song.id), "image/png", true, {}};
}

}  // namespace vinylo::catalog
