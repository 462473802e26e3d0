/*
 * Sends the user's chat messages and handles the controls that trigger them. The constructor wires
 * the buttons and an Enter-key filter on the input; every message goes through Send, which hands
 * GBK-encoded bytes from the protocol builders to the socket. A picture file takes a longer path:
 * the file dialog, then an upload on the runner, then SharePicture with the address the upload
 * returned. Each failure ends in an error box on the input's window.
 */
#include "client/outgoing_chat.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include "client/client_settings.h"
#include "client/client_texts.h"
#include "client/picture_upload.h"
#include "client/room_state.h"
#include "platform/client_socket.h"
#include "platform/gbk_text.h"
#include "platform/message_box.h"
#include "platform/ordered_runner.h"
#include "protocol/client_messages.h"

namespace vinylo::client {
namespace {

// "description|patterns" as the file dialog takes it: "description (patterns)".
QString DialogFilter(const QString& designed) {
    // For example, "Pictures|*.png;*.jpg" becomes "Pictures (*.png *.jpg)"; text without a bar is
    // returned unchanged.
    const QStringList parts = designed.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return designed;
    QString patterns = parts[1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return parts[0] + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

}  // namespace

OutgoingChat::OutgoingChat(platform::ClientSocket& socket, platform::OrderedRunner& runner,
                           const ClientSettings& settings, const RoomState& room, Controls controls,
                           UploadUrl uploadUrl, QObject* parent)
    : QObject(parent),
      socket_(socket),
      runner_(runner),
      settings_(settings),
      room_(room),
      controls_(controls),
      uploadUrl_(std::move(uploadUrl)) {
    connect(controls_.sendButton, &QAbstractButton::clicked, this, &OutgoingChat::SendChatText);
    connect(controls_.cutSongButton, &QAbstractButton::clicked, this, &OutgoingChat::CutSong);
    connect(controls_.pictureButton, &QAbstractButton::clicked, this,
            &OutgoingChat::ChoosePictureFile);
    // An empty address field sends nothing and shows no error.
    connect(controls_.shareButton, &QAbstractButton::clicked, this, [this] {
        const QString url = controls_.pictureUrlEdit->text();
        if (url.isEmpty())
            return;
        if (!SharePicture(url))
            ShowSendFailed(QString::fromUtf16(texts::kSendFailed));
    });
    // The filter is what makes Enter send; without it Enter would only break the line.
    controls_.input->installEventFilter(this);
}

bool OutgoingChat::Send(const std::string& message) {
    return socket_.Send(QByteArray(message.data(), static_cast<qsizetype>(message.size())));
}

void OutgoingChat::ShowSendFailed(const QString& text) {
    platform::ShowMessageBox(controls_.input->window(), text,
                             QString::fromUtf16(texts::kErrorCaption),
                             platform::MessageIcon::Error);
}

void OutgoingChat::SendChatText() {
    QTextEdit* input = controls_.input;
    const QString text = input->toPlainText();
    // Empty input only takes the focus; no empty message is sent.
    if (text.isEmpty()) {
        input->setFocus(Qt::OtherFocusReason);
        return;
    }
    const bool sent = Send(protocol::BuildChatText({
        .avatarUrl = platform::ToGbk(settings_.avatarUrl()),
        .nickname = platform::ToGbk(settings_.nickname()),
        .serverAddress = platform::ToGbk(settings_.serverIp()),
        .text = platform::ToGbk(text),
    }));
    // On failure the input keeps its text so the user can try again.
    if (!sent) {
        ShowSendFailed(QString::fromUtf16(texts::kSendFailed));
        return;
    }
    input->clear();
    input->setFocus(Qt::OtherFocusReason);
}

bool OutgoingChat::SharePicture(const QString& url) {
    return Send(protocol::BuildPictureShare({
        .pictureUrl = platform::ToGbk(url),
        .avatarUrl = platform::ToGbk(settings_.avatarUrl()),
        .nickname = platform::ToGbk(settings_.nickname()),
    }));
}

void OutgoingChat::CutSong() {
    // Only the nickname goes with the request.
    if (!Send(protocol::BuildCutSongRequest(platform::ToGbk(settings_.nickname()))))
        ShowSendFailed(QString::fromUtf16(texts::kCutSongFailed));
}

void OutgoingChat::ChoosePictureFile() {
    // While a dialog is open, a second click only brings it forward; QPointer turns null once
    // WA_DeleteOnClose deletes the closed dialog, and the next click then opens a new one.
    if (dialog_) {
        dialog_->raise();
        return;
    }
    dialog_ = new QFileDialog(controls_.input->window());
    dialog_->setObjectName(QStringLiteral("通用对话框1"));
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setNameFilter(DialogFilter(QString::fromUtf16(texts::kPictureFilter)));
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    // A cancelled dialog sends nothing.
    connect(dialog_, &QFileDialog::fileSelected, this, &OutgoingChat::SendPictureFile);
    // open() does not block; the choice arrives through fileSelected.
    dialog_->open();
}

void OutgoingChat::SendPictureFile(const QString& path) {
    // uploadUrl_ is called now, on the calling thread, and the path and address are captured by
    // value; only the first lambda does the upload, and the second receives its result.
    const bool started = runner_.Run(
        [path, url = uploadUrl_()](const std::atomic<bool>& cancel) {
            return UploadPicture(path, url, &cancel);
        },
        [this](std::optional<std::string> address) {
            // No address from the upload, or a failed share, counts as one failure, and both are
            // reported the same way.
            const bool ok =
                address && SharePicture(QString::fromUtf8(address->data(),
                                                          static_cast<qsizetype>(address->size())));
            if (!ok)
                ShowSendFailed(QString::fromUtf16(texts::kSendFailed));
            emit pictureFileSent(ok);
        });
    // The runner refused the job, so no upload runs and the failure is shown at once.
    if (!started)
        ShowSendFailed(QString::fromUtf16(texts::kSendFailed));
}

bool OutgoingChat::eventFilter(QObject* watched, QEvent* event) {
    if (watched == controls_.input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Shift+Enter breaks the line; Enter alone sends, and never leaves a
        // line break behind.
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            // The server drops a muted user's lines: sending would only make
            // the text vanish.
            if (!room_.muted()) {
                SendChatText();
                // After sending, the cursor is moved to the start of the input.
                QTextCursor cursor = controls_.input->textCursor();
                cursor.movePosition(QTextCursor::Start);
                controls_.input->setTextCursor(cursor);
            }
            // The key is consumed even when muted, so a plain Enter never inserts a line break.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vinylo::client
