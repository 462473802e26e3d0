/*
 * Shows each chat line in the view at once. Known looks up every wanted address in the chat
 * history's image store, keyed by address and use. When all are found, the finished line is added.
 * Otherwise a pending line is added, and FetchInto downloads each missing address once. It then
 * fits the results, remembers them in the store, and hands them to the view by the pending line's
 * id. Known must run first: it sizes and fills `images`, and FetchInto skips whatever is already
 * there.
 */
#include "client/chat_feed.h"

#include <QGuiApplication>
#include <algorithm>

#include "client/chatview/pop_chat_view.h"
#include "client/client_texts.h"
#include "platform/gbk_text.h"
#include "platform/image_fetcher.h"

namespace vinylo::client {
namespace {

// Text at or under maxChars comes back unchanged. Longer text is cut by platform::CutToUnits, and
// an ellipsis is appended after the cut.
QString Cut(const QString& text, int maxChars) {
    if (text.size() <= maxChars)
        return text;
    return platform::CutToUnits(text, maxChars) + QChar(0x2026);
}

// Keeps the two uses of one address apart in the store. For example, "x.png" gives "a:x.png" for
// the avatar-sized copy and "p:x.png" for the picture.
std::string KeyOf(const std::string& url, bool avatar) {
    return (avatar ? "a:" : "p:") + url;
}

// Never below 1.0, and 1.0 without an application object. The boxes are multiplied by it, so a 40
// x 40 avatar box becomes 80 x 80 at ratio 2.
qreal PixelRatio() {
    return std::max<qreal>(1.0, qApp != nullptr ? qApp->devicePixelRatio() : 1.0);
}

}  // namespace

// The fetcher fits downloads within the picture box in device pixels; avatars are shrunk further
// by Fitted.
ChatFeed::ChatFeed(PopChatView& view, const platform::HttpLimits& limits, QObject* parent)
    : QObject(parent),
      view_(view),
      history_(view.history()),
      fetcher_(std::make_unique<platform::ImageFetcher>(
          limits, platform::ImageFetcher::kParallelDownloads,
          platform::ImageFetcher::Options{.fitWithin = kPictureBox * PixelRatio(),
                                          .inOrder = false})) {}

ChatFeed::~ChatFeed() = default;

void ChatFeed::AddText(const QString& nickname, const std::string& avatarUrl, const QString& text,
                       bool own) {
    // images[0] is always the avatar. An empty avatarUrl counts as known, so such a line never
    // downloads.
    std::vector<Wanted> wanted{{avatarUrl, Use::Avatar}};
    std::vector<platform::DecodedImage> images;
    const QString name = Cut(nickname, kMaxNicknameChars);
    const QString content = Cut(text, kMaxTextChars);
    if (Known(wanted, images)) {
        view_.AddText(name, images[0], content, own);
    } else {
        // The pending line later gets its avatar through view_.SetImages with this id.
        const quint64 id = view_.AddTextPending(name, content, own);
        FetchInto(id, std::move(wanted), std::move(images));
    }
    view_.ScrollToBottom();
    emit messageShown();
}

void ChatFeed::AddPicture(const QString& nickname, const std::string& avatarUrl,
                          const std::string& pictureUrl, bool own) {
    std::vector<Wanted> wanted{{avatarUrl, Use::Avatar}, {pictureUrl, Use::Picture}};
    std::vector<platform::DecodedImage> images;
    const QString name = Cut(nickname, kMaxNicknameChars);
    if (Known(wanted, images)) {
        view_.AddPicture(name, images[0], images[1], own);
    } else {
        // images[0] is whatever Known found for the avatar, possibly empty. The picture always
        // waits.
        const quint64 id = view_.AddPicturePending(name, images[0], own);
        FetchInto(id, std::move(wanted), std::move(images));
    }
    view_.ScrollToBottom();
    emit messageShown();
}

void ChatFeed::AddCover(const std::string& coverUrl) {
    // One address wanted for both uses; FetchInto downloads it once. Unlike user lines, a cover
    // emits no messageShown.
    std::vector<Wanted> wanted{{coverUrl, Use::Avatar}, {coverUrl, Use::Picture}};
    std::vector<platform::DecodedImage> images;
    const QString robot = QString::fromUtf16(texts::kCoverSender);
    if (Known(wanted, images)) {
        view_.AddPicture(robot, images[0], images[1], false);
    } else {
        const quint64 id = view_.AddPicturePending(robot, images[0], false);
        FetchInto(id, std::move(wanted), std::move(images));
    }
    view_.ScrollToBottom();
}

void ChatFeed::AddNotice(const QString& text) {
    view_.AddNotice(Cut(text, kMaxTextChars));
    view_.ScrollToBottom();
}

// `images` gets exactly one slot per wanted address, so index i pairs with wanted[i] here and in
// FetchInto.
bool ChatFeed::Known(const std::vector<Wanted>& wanted,
                     std::vector<platform::DecodedImage>& images) {
    images.assign(wanted.size(), {});
    bool all = true;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        if (w.url.empty())
            continue;  // none: the default avatar, an empty picture
        images[i] = history_.Cached(KeyOf(w.url, w.use == Use::Avatar));
        // A picture already stored under "p:" is fitted to the avatar box and remembered under
        // "a:". For example, a cover shown before needs no second download as an avatar.
        if (images[i].isEmpty() && w.use == Use::Avatar) {
            // A picture already known serves as the avatar of its address.
            const platform::DecodedImage picture = history_.Cached(KeyOf(w.url, false));
            if (!picture.isEmpty()) {
                images[i] = Fitted(picture, Use::Avatar);
                history_.Remember(KeyOf(w.url, true), images[i]);
            }
        }
        all = all && !images[i].isEmpty();
    }
    return all;
}

void ChatFeed::FetchInto(quint64 id, std::vector<Wanted> wanted,
                         std::vector<platform::DecodedImage> images) {
    std::vector<std::string> urls;
    std::vector<platform::ImageFetcher::Wanted> toFetch;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i].url.empty() || !images[i].isEmpty())
            continue;
        // Avatars go first: a line's avatar never waits behind a large picture.
        const auto kind = wanted[i].use == Use::Avatar ? platform::ImageFetcher::Kind::Avatar
                                                       : platform::ImageFetcher::Kind::Picture;
        // Each address is fetched once. If it is wanted as both picture and avatar, its kind
        // becomes Avatar so it gets the avatar's priority.
        const auto at = std::find(urls.begin(), urls.end(), wanted[i].url);
        if (at == urls.end()) {
            urls.push_back(wanted[i].url);
            toFetch.push_back({wanted[i].url, kind});
        } else if (kind == platform::ImageFetcher::Kind::Avatar) {
            toFetch[static_cast<size_t>(at - urls.begin())].kind = kind;
        }
    }
    // Counts FetchInto calls, not addresses; the callback takes it back down.
    ++downloading_;
    // `urls` is copied into the callback. Its order matches `toFetch`, so the position of an
    // address in `urls` is its slot in `fetched`.
    fetcher_->FetchWanted(toFetch, [this, id, wanted = std::move(wanted),
                                    images = std::move(images),
                                    urls](std::vector<platform::DecodedImage> fetched) mutable {
        --downloading_;
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (!images[i].isEmpty() || wanted[i].url.empty())
                continue;
            const auto at = std::find(urls.begin(), urls.end(), wanted[i].url) - urls.begin();
            const platform::DecodedImage& image = fetched[static_cast<size_t>(at)];
            if (image.isEmpty())
                continue;
            // The picture as downloaded serves the other use of its address later.
            history_.Remember(KeyOf(wanted[i].url, false), image);
            images[i] = Fitted(image, wanted[i].use);
            history_.Remember(KeyOf(wanted[i].url, wanted[i].use == Use::Avatar), images[i]);
        }
        // Called even when every download failed. Empty images leave the default avatar and the
        // failed picture. A text line passes an empty picture.
        view_.SetImages(id, images[0], images.size() > 1 ? images[1] : platform::DecodedImage());
        emit imagesArrived();
    });
}

// An avatar is stretched to exactly the box, ignoring aspect ratio: at ratio 1, 100 x 50 becomes
// 40 x 40. A picture is only ever shrunk, keeping its aspect: 400 x 150 becomes 200 x 75, while
// 120 x 90 stays as it is.
platform::DecodedImage ChatFeed::Fitted(const platform::DecodedImage& image, Use use) const {
    const QImage& original = image.image();
    if (use == Use::Avatar) {
        const QSize box = kAvatarBox * PixelRatio();
        if (original.size() == box)
            return image;
        return platform::DecodedImage(
            original.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    const QSize box = kPictureBox * PixelRatio();
    if (original.width() <= box.width() && original.height() <= box.height())
        return image;
    return platform::DecodedImage(
        original.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace vinylo::client
