/*
 * Keeps the chat entries and a counted store of their decoded images. Entries sit in a vector
 * sorted by rising id. Each distinct image, keyed by QImage::cacheKey, is counted once, with
 * separate counts for the entries holding it and the addresses in kept_ keeping it; imageBytes_
 * sums the distinct images. kept_ is a most-recent-first list indexed by keptIndex_. Every step
 * that can add bytes ends in KeepWithinBudget, which first forgets kept images that no entry
 * holds, then strips images from the oldest entries by advancing firstUnreleased_.
 */
#include "client/chatview/chat_history.h"

#include <algorithm>

#include "client/chatview/bubble_skin.h"

namespace vinylo::client {

ChatHistory::ChatHistory(QObject* parent) : QObject(parent) {}

ChatHistory::~ChatHistory() = default;

// A binary search is possible because ids are only appended rising at the back and removed from
// the front.
int ChatHistory::IndexOf(quint64 id) const {
    const auto found =
        std::lower_bound(entries_.begin(), entries_.end(), id,
                         [](const ChatEntry& entry, quint64 key) { return entry.id < key; });
    if (found == entries_.end() || found->id != id)
        return -1;
    return static_cast<int>(found - entries_.begin());
}

quint64 ChatHistory::Append(ChatEntry entry) {
    // An out-of-range style falls back to 0.
    if (entry.style >= BubbleSkin::kStyleCount)
        entry.style = 0;
    entry.id = nextId_++;
    const quint64 id = entry.id;
    // The images are counted before the entry is stored. appended reports the index before any
    // drop. Past maxItems_ at least dropBatch_ go: with 10000 and 1000, the 10001st entry drops
    // 1000, leaving 9001.
    HoldImages(entry);
    entries_.push_back(std::move(entry));
    emit appended(count() - 1);
    if (count() > maxItems_)
        DropOldest(std::max(dropBatch_, count() - maxItems_));
    KeepWithinBudget();
    return id;
}

void ChatHistory::SetImages(quint64 id, const platform::DecodedImage& avatar,
                            const platform::DecodedImage& picture) {
    const int index = IndexOf(id);
    if (index < 0)
        return;
    ChatEntry& entry = entries_[static_cast<std::size_t>(index)];
    if (entry.imagesReleased)
        return;
    // The budget has already passed this entry, so the arriving images are not stored.
    if (static_cast<std::size_t>(index) < firstUnreleased_) {
        // Already past the memory budget: it keeps its placeholder.
        entry.imagesReleased = true;
        entry.pictureLoading = false;
        emit imagesReleased(index);
        return;
    }
    // The old images are let go before the new ones are held, so the counts stay balanced. The
    // picture is replaced only while loading, so a later call leaves a set picture alone.
    LetGoImages(entry);
    entry.avatar = avatar;
    const bool resized = entry.pictureLoading;
    if (entry.pictureLoading) {
        entry.pictureLoading = false;
        entry.picture = picture;
        entry.pictureSize = QSize(picture.width(), picture.height());
    }
    HoldImages(entry);
    emit imagesSet(index, resized);
    KeepWithinBudget();
}

platform::DecodedImage ChatHistory::Cached(const std::string& key) {
    const auto found = keptIndex_.find(key);
    if (found == keptIndex_.end())
        return {};
    // splice moves the hit to the front of the list; keptIndex_'s iterators stay valid through a
    // splice.
    kept_.splice(kept_.begin(), kept_, found->second);
    return found->second->second;
}

void ChatHistory::Remember(const std::string& key, const platform::DecodedImage& image) {
    if (image.isEmpty() || keptIndex_.count(key) != 0)
        return;
    kept_.emplace_front(key, image);
    keptIndex_[key] = kept_.begin();
    AddUse(image, false);
    KeepWithinBudget();
}

void ChatHistory::Clear() {
    // Clear leaves kept_ untouched, so those images stay counted.
    DropOldest(count());
}

void ChatHistory::SetLimits(int maxItems, int dropBatch, qint64 imageBudgetBytes) {
    // maxItems is at least 1, and dropBatch is kept within 1..maxItems.
    maxItems_ = std::max(1, maxItems);
    dropBatch_ = std::clamp(dropBatch, 1, maxItems_);
    imageBudget_ = imageBudgetBytes;
    if (count() > maxItems_)
        DropOldest(std::max(dropBatch_, count() - maxItems_));
    KeepWithinBudget();
}

void ChatHistory::AddUse(const platform::DecodedImage& image, bool holder) {
    // Bytes are added only for the first use of an image. The same QImage shown by several entries
    // or kept under several keys is counted once.
    StoredImage& stored = images_[image.image().cacheKey()];
    if (stored.holders == 0 && stored.keys == 0) {
        stored.bytes = image.image().sizeInBytes();
        imageBytes_ += stored.bytes;
    }
    ++(holder ? stored.holders : stored.keys);
}

void ChatHistory::RemoveUse(qint64 cacheKey, bool holder) {
    const auto found = images_.find(cacheKey);
    if (found == images_.end())
        return;
    StoredImage& stored = found->second;
    --(holder ? stored.holders : stored.keys);
    // Once neither an entry nor an address uses the image, its bytes leave the total.
    if (stored.holders <= 0 && stored.keys <= 0) {
        imageBytes_ -= stored.bytes;
        images_.erase(found);
    }
}

void ChatHistory::Hold(const platform::DecodedImage& image) {
    if (!image.isEmpty())
        AddUse(image, true);
}

void ChatHistory::LetGo(const platform::DecodedImage& image) {
    if (!image.isEmpty())
        RemoveUse(image.image().cacheKey(), true);
}

void ChatHistory::HoldImages(const ChatEntry& entry) {
    Hold(entry.avatar);
    // When avatar and picture are the same image, as for a cover, only one hold is taken.
    // LetGoImages mirrors this, so the counts balance.
    if (entry.avatar.image().cacheKey() != entry.picture.image().cacheKey())
        Hold(entry.picture);
}

void ChatHistory::LetGoImages(const ChatEntry& entry) {
    LetGo(entry.avatar);
    if (entry.avatar.image().cacheKey() != entry.picture.image().cacheKey())
        LetGo(entry.picture);
}

bool ChatHistory::ForgetOneKept() {
    // The least recently used address whose image no entry shows: forgetting
    // one that an entry shows would free nothing.
    for (auto it = kept_.end(); it != kept_.begin();) {
        --it;
        const qint64 cacheKey = it->second.image().cacheKey();
        const auto stored = images_.find(cacheKey);
        if (stored != images_.end() && stored->second.holders > 0)
            continue;
        keptIndex_.erase(it->first);
        kept_.erase(it);
        RemoveUse(cacheKey, false);
        return true;
    }
    return false;
}

void ChatHistory::KeepWithinBudget() {
    while (imageBytes_ > imageBudget_) {
        if (ForgetOneKept())
            continue;
        // The newest entry keeps its images whatever they weigh.
        if (firstUnreleased_ + 1 >= entries_.size())
            break;
        ChatEntry& entry = entries_[firstUnreleased_];
        const int index = static_cast<int>(firstUnreleased_);
        ++firstUnreleased_;
        // Entries without images only move the marker on.
        if (entry.avatar.isEmpty() && entry.picture.isEmpty())
            continue;
        LetGoImages(entry);
        entry.avatar = {};
        entry.picture = {};
        entry.imagesReleased = true;
        emit imagesReleased(index);
    }
}

void ChatHistory::DropOldest(int dropCount) {
    const std::size_t n = std::min(entries_.size(), static_cast<std::size_t>(dropCount));
    if (n == 0)
        return;
    for (std::size_t i = 0; i < n; ++i)
        LetGoImages(entries_[i]);
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(n));
    // The marker moves back by the dropped count, floored at 0: a marker of 5 with 3 dropped
    // becomes 2.
    firstUnreleased_ = firstUnreleased_ > n ? firstUnreleased_ - n : 0;
    emit oldestDropped(static_cast<int>(n));
}

}  // namespace vinylo::client
