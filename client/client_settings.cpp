/*
 * Holds the user's own values in a QObject whose setters emit a change signal only when a value
 * really changes. The search endpoint either follows the server IP or is pinned by
 * SetSearchEndpoint. SetServerIp and FollowServerForSearch compare the effective endpoint before
 * and after, and signal only when it differs. The avatar URL also follows the server IP, but only
 * while it still equals the default for the current IP.
 */
#include "client/client_settings.h"

#include "client/catalog_address.h"

namespace vinylo::client {
namespace {

// Compares, assigns, then emits the given member signal with the new value. Calling
// SetPopupTicked(true) twice therefore emits once.
template <typename Value, typename Signal>
void Update(ClientSettings* settings, Value& field, const Value& value, Signal signal) {
    if (field == value)
        return;
    field = value;
    emit(settings->*signal)(field);
}

}  // namespace

ClientSettings::ClientSettings(QObject* parent)
    : QObject(parent),
      serverIp_(QString::fromUtf16(kDefaultServerIp)),
      serverPort_(QString::fromUtf16(kDefaultPort)),
      nickname_(QString::fromUtf16(kDefaultNickname)),
      avatarUrl_(DefaultAvatarUrl(serverIp_)) {}

void ClientSettings::SetServerIp(const QString& ip) {
    const QString endpoint = searchEndpoint();
    // Both values are taken before the IP changes, since afterwards they would be computed from
    // the new IP.
    const bool defaultAvatar = avatarUrl_ == DefaultAvatarUrl(serverIp_);
    Update(this, serverIp_, ip, &ClientSettings::serverIpChanged);
    if (searchEndpoint() != endpoint)
        emit searchEndpointChanged(searchEndpoint());
    // Example: moving from IP A to IP B while the avatar is DefaultAvatarUrl(A) makes it
    // DefaultAvatarUrl(B). An avatar the user chose is kept.
    if (defaultAvatar)
        SetAvatarUrl(DefaultAvatarUrl(serverIp_));
}

void ClientSettings::SetServerPort(const QString& port) {
    Update(this, serverPort_, port, &ClientSettings::serverPortChanged);
}

void ClientSettings::SetNickname(const QString& nickname) {
    Update(this, nickname_, nickname, &ClientSettings::nicknameChanged);
}

void ClientSettings::SetAvatarUrl(const QString& url) {
    Update(this, avatarUrl_, url, &ClientSettings::avatarUrlChanged);
}

void ClientSettings::SetAvatarPicture(const QByteArray& bytes) {
    Update(this, avatarPicture_, bytes, &ClientSettings::avatarPictureChanged);
}

void ClientSettings::SetPopupTicked(bool ticked) {
    Update(this, popupTicked_, ticked, &ClientSettings::popupTickedChanged);
}

void ClientSettings::SetConnectAtStartTicked(bool ticked) {
    Update(this, connectAtStartTicked_, ticked, &ClientSettings::connectAtStartTickedChanged);
}

QString ClientSettings::searchEndpoint() const {
    // The flag, not the text, decides the result, so an explicitly set empty URL stays pinned.
    return searchEndpointExplicit_ ? searchEndpoint_ : DefaultSearchEndpoint(serverIp_);
}

void ClientSettings::SetSearchEndpoint(const QString& url) {
    const QString before = searchEndpoint();
    searchEndpoint_ = url;
    // The endpoint is pinned even when the URL equals the current one; then no signal is emitted.
    searchEndpointExplicit_ = true;
    if (url != before)
        emit searchEndpointChanged(url);
}

void ClientSettings::FollowServerForSearch() {
    const QString before = searchEndpoint();
    // The endpoint goes back to the server-derived default, and the stored URL is dropped.
    searchEndpointExplicit_ = false;
    searchEndpoint_.clear();
    if (searchEndpoint() != before)
        emit searchEndpointChanged(searchEndpoint());
}

}  // namespace vinylo::client
