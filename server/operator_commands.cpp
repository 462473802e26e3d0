/*
 * Wires the server window's controls to the connection registry, the song queue and the chat log.
 * The constructor connects each button and menu action to a slot here or to a queue method, and it
 * filters the key presses of the operator input. An operator line is built with the operator's
 * avatar URL and the fixed operator address, sent to everyone as GBK, and logged with a time from
 * the replaceable clock. Kick, mute and unmute act on the row selected in the online-users list.
 */
#include "server/operator_commands.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>

#include "platform/gbk_text.h"
#include "protocol/catalog_api.h"
#include "protocol/server_messages.h"
#include "protocol/wire_texts.h"
#include "server/catalogue_urls.h"
#include "server/chat_log.h"
#include "server/clock_text.h"
#include "server/connection_registry.h"
#include "server/song_queue.h"
#include "ui/list_view.h"

namespace vinylo::server {
namespace {

// "<127.0.0.1:800>", where a client's line has its own address.
QString OperatorAddressText() {
    // The wire constant is GBK, so it is decoded before it goes into the log header.
    return QStringLiteral("<") + platform::FromGbk(protocol::wire::kOperatorAddress) +
           QStringLiteral(">");
}

}  // namespace

OperatorCommands::OperatorCommands(Controls controls, ConnectionRegistry& registry,
                                   SongQueue& queue, ChatLog& chatLog, QObject* parent)
    : QObject(parent),
      controls_(controls),
      registry_(registry),
      queue_(queue),
      chatLog_(chatLog),
      clock_([] { return QTime::currentTime(); }) {
    // The avatar URL is set before any line can be sent; SetCatalogUrl can replace it later.
    SetCatalogUrl(DefaultCatalogUrl());
    connect(controls_.sendMessage, &QPushButton::clicked, this,
            &OperatorCommands::SendOperatorLine);
    connect(controls_.updateAnnouncement, &QPushButton::clicked, this,
            &OperatorCommands::SendAnnouncement);
    connect(controls_.clearChat, &QPushButton::clicked, this, &OperatorCommands::ClearChat);
    connect(controls_.kick, &QAction::triggered, this, &OperatorCommands::KickSelected);
    connect(controls_.mute, &QAction::triggered, this, &OperatorCommands::MuteSelected);
    connect(controls_.unmute, &QAction::triggered, this, &OperatorCommands::UnmuteSelected);
    // Lets eventFilter catch Enter before the text edit sees it.
    controls_.operatorInput->installEventFilter(this);

    connect(controls_.cutSong, &QPushButton::clicked, &queue_, &SongQueue::StartNextSong);
    connect(controls_.songQueue, &ui::ListView::leftButtonDoubleClicked, this,
            [this] { queue_.StartQueuedSong(controls_.songQueue->SelectedRow()); });
    connect(controls_.deleteSelected, &QPushButton::clicked, this,
            [this] { queue_.DeleteQueuedSong(controls_.songQueue->SelectedRow()); });
    connect(controls_.clearQueue, &QPushButton::clicked, &queue_, &SongQueue::ClearQueue);
}

void OperatorCommands::SetClock(Clock clock) {
    clock_ = std::move(clock);
}

QString OperatorCommands::DefaultCatalogUrl() {
    return CatalogueUrls::Default();
}

void OperatorCommands::SetCatalogUrl(const QString& catalogUrl) {
    avatarUrl_ = CatalogueUrls::Picture(catalogUrl, protocol::catalog_api::kOperatorAvatarPath);
}

void OperatorCommands::SendOperatorLine() {
    QTextEdit& input = *controls_.operatorInput;
    const QString text = input.toPlainText();
    // Only a truly empty input is refused; a line of spaces goes out.
    if (text.isEmpty()) {
        input.setFocus(Qt::OtherFocusReason);
        return;
    }
    // The name is read afresh for each line, and an empty name is sent as it is.
    const QString name = controls_.operatorName->toPlainText();
    // Exactly as typed: markers and separators in the text are not touched.
    registry_.BroadcastToAll(protocol::BuildChatLine({
        .avatarUrl = avatarUrl_,
        .nickname = platform::ToGbk(name),
        .address = std::string(protocol::wire::kOperatorAddress),
        .text = platform::ToGbk(text),
    }));
    // The log header is the name, the bracketed operator address, the clock's time text and a
    // colon. The body is the text as typed, not its GBK bytes.
    chatLog_.AppendChatLog(
        name + OperatorAddressText() + ClockTimeText(clock_()) + QLatin1Char(':'),
        ChatLog::kOperatorHeaderColour, text);
    input.clear();
    input.setFocus(Qt::OtherFocusReason);
}

void OperatorCommands::SendAnnouncement() {
    // Unlike an operator line, an empty announcement is still sent.
    registry_.BroadcastToAll(
        protocol::BuildAnnouncement(platform::ToGbk(controls_.announcement->toPlainText())));
}

void OperatorCommands::ClearChat() {
    chatLog_.Clear();
}

void OperatorCommands::KickSelected() {
    const int row = controls_.onlineUsers->SelectedRow();
    // Without a selection, AddressOfRow would give ":", so the method returns early instead.
    if (row < 0)
        return;
    registry_.Disconnect(registry_.AddressOfRow(row));
}

void OperatorCommands::MuteSelected() {
    // Without a selection the row is -1, and SetMuted does nothing for a row that does not exist.
    registry_.SetMuted(controls_.onlineUsers->SelectedRow(), true);
}

void OperatorCommands::UnmuteSelected() {
    registry_.SetMuted(controls_.onlineUsers->SelectedRow(), false);
}

bool OperatorCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == controls_.operatorInput && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Modifiers are not checked, so Shift+Enter also sends.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Taken here: the line goes out and no line break is left behind.
            SendOperatorLine();
            // Returning true keeps the text edit from inserting the line break.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vinylo::server
