/*
 * Produces the user's own avatar as rounded PNG bytes and stores them, and for Change also the
 * address, in ClientSettings. Downloads and rounding run through the OrderedRunner via Fetch, and
 * the completion callback writes the result into the settings. Load and Change emit settled once
 * their outcome is stored.
 */
#include "client/own_avatar.h"

#include "client/client_settings.h"
#include "client/client_skin.h"
#include "client/client_texts.h"
#include "client/round_picture.h"
#include "platform/fetch_url.h"
#include "platform/image_from_bytes.h"
#include "platform/ordered_runner.h"

namespace vinylo::client {

OwnAvatar::OwnAvatar(platform::OrderedRunner& runner, ClientSettings& settings,
                     platform::HttpLimits limits, QObject* parent)
    : QObject(parent), runner_(runner), settings_(settings), limits_(std::move(limits)) {}

QByteArray OwnAvatar::KeptPicture(const QByteArray& pictureBytes) {
    // RoundImage crops to a square of the shorter side, so a 400x300 picture becomes a 300x300
    // circle and is then scaled to 130x130.
    QImage round = RoundImage(platform::ImageFromBytes(pictureBytes).image());
    // The rounded image is square, so checking the width is enough and ignoring the aspect ratio
    // does not distort it.
    if (round.width() > kMaxKeptSide)
        round = round.scaled(kMaxKeptSide, kMaxKeptSide, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    return PngBytes(round);
}

void OwnAvatar::ShowBuiltIn() {
    settings_.SetAvatarPicture(KeptPicture(skin::BuiltInAvatarPng()));
}

void OwnAvatar::Load(const QString& url) {
    // What the file names replaces the built-in picture at once; the
    // download fills it in.
    settings_.SetAvatarPicture({});
    // With no address the picture stays empty and settled fires at once, without a fetch.
    if (url.isEmpty()) {
        emit settled();
        return;
    }
    Fetch(url, [this](const QByteArray& picture) {
        settings_.SetAvatarPicture(picture);
        emit settled();
    });
}

void OwnAvatar::Change(const QString& url) {
    Fetch(url, [this, url](const QByteArray& picture) {
        // The address is stored even when the picture came back empty.
        settings_.SetAvatarPicture(picture);
        settings_.SetAvatarUrl(url);
        emit statusChanged(QString::fromUtf16(texts::kAvatarChanged));
        emit settled();
    });
}

void OwnAvatar::Fetch(const QString& url, std::function<void(const QByteArray&)> done) {
    // The address is copied into a std::string so the job captures its own copy.
    const std::string address = url.toStdString();
    const bool queued = runner_.Run(
        [address, limits = limits_](const std::atomic<bool>& cancel) {
            // An empty address yields empty bytes without any request; undecodable bytes also end
            // as empty bytes, since PngBytes returns nothing for a null image.
            return address.empty() ? QByteArray()
                                   : KeptPicture(platform::FetchUrl(address, limits, &cancel));
        },
        done);
    // Too much is waiting already: the same as a download that failed.
    if (!queued)
        done({});
}

}  // namespace vinylo::client
