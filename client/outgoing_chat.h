#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

class QAbstractButton;
class QLineEdit;
class QTextEdit;
class QWidget;

namespace vinylo::platform {
class ClientSocket;
class OrderedRunner;
}  // namespace vinylo::platform

namespace vinylo::client {

class ClientSettings;
class RoomState;

// The user's side of the room: the chat text (发送信息 or Enter), a picture
// from a file, a picture by its address (发送图片 and the emoticon picker),
// and the request to cut the song. Every chat message the client sends is
// built here; song requests are SongRequests' (search/song_requests.h).
// Nothing is shown locally: the server's relay brings the user's own lines
// back.
class OutgoingChat : public QObject {
    Q_OBJECT

public:
    struct Controls {
        QTextEdit* input = nullptr;                // 超级编辑框2
        QAbstractButton* sendButton = nullptr;     // 发送信息
        QAbstractButton* cutSongButton = nullptr;  // 切歌
        QAbstractButton* pictureButton = nullptr;  // 图片按钮
        QLineEdit* pictureUrlEdit = nullptr;       // 编辑框1
        QAbstractButton* shareButton = nullptr;    // 发送图片
    };
    // Where a chosen picture file is uploaded so that everyone can fetch it.
    using UploadUrl = std::function<std::string()>;

    OutgoingChat(platform::ClientSocket& socket, platform::OrderedRunner& runner,
                 const ClientSettings& settings, const RoomState& room, Controls controls,
                 UploadUrl uploadUrl, QObject* parent = nullptr);

    // The input's text as a chat line; an empty input only takes the focus.
    // On a failed send the text stays for another try.
    void SendChatText();
    // Shares the picture at `url` with the room; false when it could not be
    // sent (the caller says so).
    bool SharePicture(const QString& url);
    void CutSong();
    // Opens the file dialog. A chosen picture is uploaded to the LAN's
    // catalogue and shared by the address it answers with, so everyone sees
    // it; a cancelled dialog sends nothing.
    void ChoosePictureFile();
    void SendPictureFile(const QString& path);

    QFileDialog* fileDialog() const { return dialog_; }

signals:
    // A chosen picture was shared (or could not be), for tests and the status line.
    void pictureFileSent(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Send(const std::string& message);
    void ShowSendFailed(const QString& text);

    platform::ClientSocket& socket_;
    platform::OrderedRunner& runner_;
    const ClientSettings& settings_;
    const RoomState& room_;
    Controls controls_;
    UploadUrl uploadUrl_;
    QPointer<QFileDialog> dialog_;
};

}  // namespace vinylo::client
