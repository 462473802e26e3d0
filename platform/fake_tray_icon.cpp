/*
 * Records every call instead of showing anything. Tip, balloon title and text are cut to their GBK
 * byte limits before they are stored. A balloon becomes the showing last notice and is appended to
 * the history. Remove and ExpireBalloon end a showing notice, and noticeChanged fires only when
 * one was showing.
 */
#include "platform/fake_tray_icon.h"

#include "platform/gbk_text.h"
#include "platform/icon_from_ico.h"

namespace vinylo::platform {

void FakeTrayIcon::Add(const QString& tip) {
    tip_ = CutToGbkBytes(tip, kMaxTipBytes);
    added_ = true;
    ++addCount_;
}

void FakeTrayIcon::SetIcon(const QIcon& icon) {
    icon_ = icon;
}

bool FakeTrayIcon::SetImage(const QByteArray& iconFile) {
    // Stored before decoding, so bytes that fail to decode are still listed.
    images_.push_back(iconFile);
    const QIcon decoded = IconFromIcoFile(iconFile);
    if (decoded.isNull()) {
        // A failed decode keeps the previous icon.
        return false;
    }
    icon_ = decoded;
    return true;
}

void FakeTrayIcon::ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                               int durationMs) {
    Balloon balloon{CutToGbkBytes(title, kMaxBalloonTitleBytes),
                    CutToGbkBytes(text, kMaxBalloonTextBytes), icon, durationMs};
    notice_ = Notice{balloon.title, balloon.text, icon, true, Surface::TrayBalloon};
    balloons_.push_back(std::move(balloon));
    emit noticeChanged();
}

void FakeTrayIcon::Remove() {
    added_ = false;
    ExpireBalloon();
}

void FakeTrayIcon::ExpireBalloon() {
    if (notice_.showing) {
        notice_.showing = false;
        emit noticeChanged();
    }
}

}  // namespace vinylo::platform
