#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "catalog/library_file.h"

namespace vinylo::catalog {

// Pictures people upload to share in the chat, kept in a folder of their own.
// Each upload is judged by its header, decoded (PNG, JPEG, GIF or BMP only)
// and encoded afresh from its pixels alone, so nothing but a clean picture
// (no texts, comments or metadata) is ever stored or served: a JPEG stays a JPEG,
// everything else becomes a PNG (a GIF keeps its first frame). Files are named
// by the hash of what is stored, so the same picture uploaded twice is kept
// once. Past the total cap the oldest uploads are dropped first. Safe on any
// thread.
class PictureStore {
public:
    static constexpr qsizetype kMaxUploadBytes = 8 << 20;

    // TooCostly: a picture whose decoding would take far more work than its
    // size suggests (a JPEG of a great many scans).
    enum class Outcome { Stored, NotAPicture, TooLarge, TooCostly, WriteFailed };
    struct Result {
        Outcome outcome = Outcome::NotAPicture;
        std::string fileName;  // "<32 hex digits>.png" or ".jpg"
    };

    // `folder` is created when missing; `capBytes` bounds the folder's total.
    PictureStore(QString folder, int64_t capBytes);

    bool usable() const { return usable_; }
    const QString& folder() const { return folder_; }

    // NotAPicture for bytes that do not decode; TooLarge for an upload past
    // kMaxUploadBytes or a picture that cannot be stored within it (or past an
    // encoder's bound on its sides).
    Result Store(const QByteArray& upload);

    // The stored picture `fileName` (as Store named it); empty when there is none.
    QByteArray Read(const std::string& fileName) const;
    // The same, opened for reading as it is sent; nothing when there is none.
    std::optional<LibraryFile> Open(const std::string& fileName) const;
    static bool IsStoredName(const std::string& fileName);

    int64_t totalBytes() const;

private:
    struct Entry {
        int64_t modified;  // ms since the epoch
        std::string name;
        int64_t size;
    };
    void Load();
    void DropOldest();

    const QString folder_;
    std::string canonicalFolder_;
    const int64_t capBytes_;
    bool usable_ = false;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;  // oldest first
    int64_t total_ = 0;
};

}  // namespace vinylo::catalog
