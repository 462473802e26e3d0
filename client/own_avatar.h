#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "platform/http_transfer.h"

namespace vinylo::platform {
class OrderedRunner;
}

namespace vinylo::client {

class ClientSettings;

// The user's own avatar picture in the side bar (图片框1): downloaded from its
// address and rounded on the client's runner, never on the GUI thread, and
// set in turn with the other answers. A download that fails, bytes that are
// no picture and a picture past the decoder's limit all leave no picture.
class OwnAvatar : public QObject {
    Q_OBJECT

public:
    // The side bar shows the avatar at 65 x 65: a larger circle is kept at
    // twice that, enough for a high-density screen.
    static constexpr int kMaxKeptSide = 130;

    OwnAvatar(platform::OrderedRunner& runner, ClientSettings& settings,
              platform::HttpLimits limits, QObject* parent = nullptr);

    // Start-up without a settings file: the built-in picture, rounded.
    void ShowBuiltIn();
    // Start-up with one: the picture at the stored address, rounded; none
    // when the address is empty or nothing can be had from it.
    void Load(const QString& url);
    // 修改头像: the picture at `url`, the address as typed, the success text.
    // Nothing is checked: a failure stores the address all the same.
    void Change(const QString& url);

    // The rounded picture as kept: PNG bytes, at most kMaxKeptSide square.
    static QByteArray KeptPicture(const QByteArray& pictureBytes);

signals:
    // The text for the status line (a Change's success text).
    void statusChanged(const QString& text);
    // A Load or Change has set its outcome.
    void settled();

private:
    void Fetch(const QString& url, std::function<void(const QByteArray&)> done);

    platform::OrderedRunner& runner_;
    ClientSettings& settings_;
    platform::HttpLimits limits_;
};

}  // namespace vinylo::client
