/*
 * Runs one connection attempt at a time: ConnectToServer hands the settings' address and port to
 * the socket, whose connected or connectFailed signal then reaches OnConnected or OnFailed to
 * update the button, the status line and the feed. fromButton_ carries from the attempt to its
 * outcome whether the panel closes.
 */
#include "client/server_connection.h"

#include <QPushButton>

#include "client/chat_feed.h"
#include "client/client_settings.h"
#include "client/client_texts.h"
#include "client/settings_panel.h"
#include "platform/client_socket.h"
#include "platform/message_box.h"

namespace vinylo::client {
namespace {

// The port box read as a decimal number; 0 when it is none.
int PortOf(const QString& text) {
    // Leading and trailing spaces are dropped first, so " 8080 " gives 8080, while "80x" gives 0.
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    return ok ? port : 0;
}

}  // namespace

ServerConnection::ServerConnection(platform::ClientSocket& socket, const ClientSettings& settings,
                                   ChatFeed& feed, Controls controls, QObject* parent)
    : QObject(parent), socket_(socket), settings_(settings), feed_(feed), controls_(controls) {
    connect(controls_.connectButton, &QPushButton::clicked, this,
            [this] { ConnectToServer(true); });
    connect(&socket_, &platform::ClientSocket::connected, this, &ServerConnection::OnConnected);
    connect(&socket_, &platform::ClientSocket::connectFailed, this, &ServerConnection::OnFailed);
    connect(&socket_, &platform::ClientSocket::closed, this, &ServerConnection::serverClosed);
}

// Any state but Unconnected means an attempt or connection already exists, so a second request is
// ignored and fromButton_ keeps the first caller's value.
void ServerConnection::ConnectToServer(bool fromButton) {
    if (socket_.state() != platform::ClientSocket::State::Unconnected)
        return;
    fromButton_ = fromButton;
    controls_.connectButton->setEnabled(false);
    socket_.Connect(settings_.serverIp().trimmed(), PortOf(settings_.serverPort()));
}

void ServerConnection::OnConnected() {
    const QString notice = QString::fromUtf16(texts::kConnectedNotice);
    controls_.connectButton->setText(QString::fromUtf16(texts::kConnected));
    controls_.connectButton->setEnabled(false);
    emit statusChanged(notice);
    feed_.AddNotice(notice);
    if (fromButton_)
        controls_.panel->Close();
}

void ServerConnection::OnFailed() {
    const QString text = QString::fromUtf16(texts::kConnectFailed);
    // Only a failure enables the button again; a success leaves it disabled for good.
    controls_.connectButton->setEnabled(true);
    emit statusChanged(text);
    platform::ShowMessageBox(controls_.connectButton->window(), text,
                             QString::fromUtf16(texts::kConnectFailedCaption),
                             platform::MessageIcon::Error);
}

}  // namespace vinylo::client
