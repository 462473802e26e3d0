#include "catalog/picture_store.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "catalog/image_check.h"
#include "platform/image_from_bytes.h"

namespace vinylo::catalog {
namespace {

QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, std::string_view(format) == "JPEG" ? 90 : -1))
        return {};
    return bytes;
}

int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

PictureStore::PictureStore(QString folder, int64_t capBytes)
    : folder_(std::move(folder)), capBytes_(capBytes) {
    usable_ = QDir().mkpath(folder_);
    if (usable_) {
        canonicalFolder_ = QFile::encodeName(QFileInfo(folder_).canonicalFilePath()).toStdString();
        Load();
    }
}

bool PictureStore::IsStoredName(const std::string& fileName) {
    // 32 lower-case hex digits of the SHA-256 prefix, then ".png" or ".jpg".
    constexpr size_t kHexDigits = 32;
    if (fileName.size() != kHexDigits + 4)
        return false;
    const std::string_view hex(fileName.data(), kHexDigits);
    const std::string_view extension(fileName.data() + kHexDigits, 4);
    const bool allHex = std::all_of(hex.begin(), hex.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    return allHex && (extension == ".png" || extension == ".jpg");
}

void PictureStore::Load() {
    const QFileInfoList files =
        QDir(folder_).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& info : files) {
        const std::string name = QFile::encodeName(info.fileName()).toStdString();
        if (!IsStoredName(name))
            continue;
        entries_.push_back({info.lastModified().toMSecsSinceEpoch(), name, info.size()});
        total_ += info.size();
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    DropOldest();
}

namespace {

// Clients refuse a PNG past a 4K screen's worth of pixels before decoding it
// (they show pictures in a bubble of a few hundred pixels), so a larger
// upload is kept at that size: every client shows what was shared.
QImage WithinWhatClientsShow(QImage image) {
    const double pixels = double(image.width()) * double(image.height());
    const auto most = double(platform::kMaxBoxedPicturePixels);
    if (pixels <= most)
        return image;
    const double scale = std::sqrt(most / pixels);
    const QSize size(std::max(1, int(image.width() * scale)),
                     std::max(1, int(image.height() * scale)));
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

PictureStore::Result PictureStore::Store(const QByteArray& upload) {
    if (upload.size() > kMaxUploadBytes)
        return {Outcome::TooLarge, {}};
    const ImageCheck::Facts facts = ImageCheck::Inspect(upload);
    switch (facts.verdict) {
        case ImageCheck::Verdict::Fine:
            break;
        case ImageCheck::Verdict::NotAPicture:
            return {Outcome::NotAPicture, {}};
        case ImageCheck::Verdict::TooLarge:
            return {Outcome::TooLarge, {}};
        case ImageCheck::Verdict::TooCostly:
            return {Outcome::TooCostly, {}};
    }
    const bool jpeg = std::string_view(facts.contentType) == "image/jpeg";
    QByteArray bytes;
    {
        // Decoding and encoding again hold their share of the gate together.
        const ImageCheck::Ticket ticket(facts.cost);
        QImage image = ImageCheck::DecodePixels(upload, facts);
        if (image.isNull())
            return {Outcome::NotAPicture, {}};
        image = WithinWhatClientsShow(std::move(image));
        // A picture that grows past the download bound when encoded afresh is
        // made smaller until it fits: every client must be able to fetch it.
        for (int attempt = 0; attempt < 6; ++attempt) {
            bytes = Encode(image, jpeg ? "JPEG" : "PNG");
            // Encoding in memory fails only past the encoder's own bounds
            // (libpng takes no side over a million pixels, which a BMP may claim).
            if (bytes.isEmpty())
                return {Outcome::TooLarge, {}};
            if (bytes.size() <= kMaxUploadBytes)
                break;
            image = image.scaled(image.size() * 0.7, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            bytes.clear();
        }
    }
    if (bytes.isEmpty())
        return {Outcome::TooLarge, {}};

    const std::string name =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32).toStdString() +
        (jpeg ? ".jpg" : ".png");
    const QString path = folder_ + QLatin1Char('/') + QString::fromStdString(name);

    std::lock_guard lock(mutex_);
    const auto known = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.name == name; });
    if (known != entries_.end() && QFileInfo::exists(path)) {
        // Uploaded again: it counts as new, the last to be dropped.
        Entry entry = *known;
        entries_.erase(known);
        entry.modified = NowMs();
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::fromMSecsSinceEpoch(entry.modified),
                             QFileDevice::FileModificationTime);
        entries_.push_back(entry);
        return {Outcome::Stored, name};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {Outcome::WriteFailed, {}};
    entries_.push_back({NowMs(), name, bytes.size()});
    total_ += bytes.size();
    DropOldest();
    return {Outcome::Stored, name};
}

void PictureStore::DropOldest() {
    // The newest entry always stays: the cap is never below one upload.
    while (total_ > capBytes_ && entries_.size() > 1) {
        const Entry oldest = entries_.front();
        entries_.pop_front();
        QFile::remove(folder_ + QLatin1Char('/') + QString::fromStdString(oldest.name));
        total_ -= oldest.size;
    }
}

QByteArray PictureStore::Read(const std::string& fileName) const {
    if (!IsStoredName(fileName))
        return {};
    QFile file(folder_ + QLatin1Char('/') + QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxUploadBytes)
        return {};
    return file.readAll();
}

std::optional<LibraryFile> PictureStore::Open(const std::string& fileName) const {
    if (!usable_ || !IsStoredName(fileName))
        return std::nullopt;
    std::optional<LibraryFile> file = LibraryFile::Open(canonicalFolder_, fileName);
    if (file && file->size() > kMaxUploadBytes)
        return std::nullopt;
    return file;
}

int64_t PictureStore::totalBytes() const {
    std::lock_guard lock(mutex_);
    return total_;
}

}  // namespace vinylo::catalog
