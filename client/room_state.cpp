/*
 * Keeps what the server has told this client about the room; each setter emits its change signal
 * only when the stored value actually changes.
 */
#include "client/room_state.h"

namespace vinylo::client {

RoomState::RoomState(QObject* parent)
    : QObject(parent), announcement_(QString::fromUtf16(kInitialAnnouncement)) {}

void RoomState::SetAnnouncement(const QString& text) {
    // Equal text returns early, so repeated announcements do not redraw the widgets.
    if (text == announcement_)
        return;
    announcement_ = text;
    emit announcementChanged(announcement_);
}

void RoomState::SetOwnAddress(const QByteArray& address) {
    if (address == ownAddress_)
        return;
    ownAddress_ = address;
    emit ownAddressChanged(ownAddress_);
}

void RoomState::SetMuted(bool muted) {
    // A second mute notice still arrives; the state just stays.
    if (muted == muted_)
        return;
    muted_ = muted;
    emit mutedChanged(muted_);
}

}  // namespace vinylo::client
