#pragma once

#include <QObject>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/chatview/chat_item.h"
#include "platform/decoded_image.h"

namespace vinylo::client {

// What the room said, in the order it arrived: the one home of the chat
// history, which the chat view only shows. Entries get rising ids that stay
// when older entries go.
//
// Memory is bounded however long the room talks. Past kMaxItems the oldest
// entries are dropped (a batch at a time). The decoded images live in one
// store with one budget: those the entries show, and those kept for
// addresses that come again (avatars repeat on every line). Past the budget
// the images kept for an address that no entry shows go first, least
// recently used first; then the oldest entries let go of their avatar and
// picture (the picture's size stays, so nothing moves). The newest entry
// keeps its images whatever they weigh. Indices count from the oldest entry
// still kept.
class ChatHistory : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxItems = 10000;
    static constexpr int kDropBatch = 1000;
    static constexpr qint64 kImageBudgetBytes = qint64{48} << 20;

    explicit ChatHistory(QObject* parent = nullptr);
    ~ChatHistory() override;

    int count() const { return static_cast<int>(entries_.size()); }
    const ChatEntry& at(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
    const ChatEntry& last() const { return entries_.back(); }
    // The index of the entry with this id, or -1.
    int IndexOf(quint64 id) const;

    // Appends `entry` (kind, texts, images, own, style) with the next id;
    // returns that id.
    quint64 Append(ChatEntry entry);
    // Puts images into an entry added before they arrived: its avatar, and
    // for a picture still loading its picture (an empty one: it could not be
    // had). Nothing when the entry is gone.
    void SetImages(quint64 id, const platform::DecodedImage& avatar,
                   const platform::DecodedImage& picture);

    // The image kept for `key` (the address and its use), or an empty one;
    // a hit counts as a use.
    platform::DecodedImage Cached(const std::string& key);
    // Keeps `image` for `key`, within the budget.
    void Remember(const std::string& key, const platform::DecodedImage& image);

    // Every entry goes (the images kept by address stay); ids keep rising.
    void Clear();

    void SetLimits(int maxItems, int dropBatch, qint64 imageBudgetBytes);
    // Bytes of the distinct images in the store now.
    qint64 imageBytes() const { return imageBytes_; }

signals:
    // The entry at `index` (the last) is new.
    void appended(int index);
    // The entry at `index` got its images; `resized` when its picture came
    // (its place may change size).
    void imagesSet(int index, bool resized);
    // The entry at `index` let go of its images.
    void imagesReleased(int index);
    // The `count` oldest entries went.
    void oldestDropped(int count);

private:
    struct StoredImage {
        qint64 bytes = 0;
        int holders = 0;  // entries showing it
        int keys = 0;     // addresses keeping it
    };
    void Hold(const platform::DecodedImage& image);
    void LetGo(const platform::DecodedImage& image);
    void HoldImages(const ChatEntry& entry);
    void LetGoImages(const ChatEntry& entry);
    void AddUse(const platform::DecodedImage& image, bool holder);
    void RemoveUse(qint64 cacheKey, bool holder);
    bool ForgetOneKept();
    void KeepWithinBudget();
    void DropOldest(int count);

    std::vector<ChatEntry> entries_;
    quint64 nextId_ = 1;
    int maxItems_ = kMaxItems;
    int dropBatch_ = kDropBatch;
    qint64 imageBudget_ = kImageBudgetBytes;

    std::unordered_map<qint64, StoredImage> images_;  // by QImage::cacheKey
    qint64 imageBytes_ = 0;
    // Images kept by address, most recently used first.
    std::list<std::pair<std::string, platform::DecodedImage>> kept_;
    std::unordered_map<std::string, decltype(kept_)::iterator> keptIndex_;
    std::size_t firstUnreleased_ = 0;  // entries before it hold no images
};

}  // namespace vinylo::client
