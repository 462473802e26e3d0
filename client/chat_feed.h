#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/decoded_image.h"
#include "platform/http_transfer.h"

namespace vinylo::platform {
class ImageFetcher;
}

namespace vinylo::client {

class ChatHistory;
class PopChatView;

// Puts what the room says into the chat view, in the order it arrived, at
// once: a line whose avatar or picture is still downloading shows the
// default avatar and a placeholder until it comes (a slow or dead picture
// host costs only its own pictures). Decoded images are kept at the size the
// view draws them, in the chat history's image store (one budget for what
// the lines show and what is kept for addresses that come again); an
// address whose image is not in it (new, let go, still on its way or failed)
// is downloaded for the line that shows it. Texts and nicknames are cut to
// what a bubble can show.
class ChatFeed : public QObject {
    Q_OBJECT

public:
    // More than a bubble can show; the view caps a bubble's height anyway.
    static constexpr int kMaxTextChars = 4000;
    static constexpr int kMaxNicknameChars = 64;
    // The view draws pictures within 200 x 150 and avatars at 40 x 40.
    static constexpr QSize kPictureBox{200, 150};
    static constexpr QSize kAvatarBox{40, 40};

    ChatFeed(PopChatView& view, const platform::HttpLimits& limits, QObject* parent = nullptr);
    ~ChatFeed() override;

    void AddText(const QString& nickname, const std::string& avatarUrl, const QString& text,
                 bool own);
    void AddPicture(const QString& nickname, const std::string& avatarUrl,
                    const std::string& pictureUrl, bool own);
    // A song's cover from the system robot: the picture is its own avatar.
    void AddCover(const std::string& coverUrl);
    void AddNotice(const QString& text);

    // Downloads under way.
    int downloading() const { return downloading_; }

signals:
    // A chat line or picture from a user reached the view.
    void messageShown();
    // An item's pictures arrived (or could not be had).
    void imagesArrived();

private:
    enum class Use { Avatar, Picture };
    struct Wanted {
        std::string url;
        Use use;
    };

    // The pictures that are known now; true when none is missing.
    bool Known(const std::vector<Wanted>& wanted, std::vector<platform::DecodedImage>& images);
    void FetchInto(quint64 id, std::vector<Wanted> wanted,
                   std::vector<platform::DecodedImage> images);
    platform::DecodedImage Fitted(const platform::DecodedImage& image, Use use) const;

    PopChatView& view_;
    ChatHistory& history_;  // the view's, which keeps the images
    std::unique_ptr<platform::ImageFetcher> fetcher_;
    int downloading_ = 0;
};

}  // namespace vinylo::client
