#pragma once

#include <QDBusConnection>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/tray_icon.h"

class QDBusServiceWatcher;
class QSystemTrayIcon;

namespace vinylo::platform {

class DesktopNotifications;

// The tray icon over QSystemTrayIcon, with the desktop's notification service
// for the balloons.
//
// Balloons go to the notification service when one runs on the session bus
// (it replaces and takes away its notices exactly), else to a balloon from
// the icon when a tray shows it, else nowhere; lastNotice() keeps them all.
//
// Many Linux desktops have no tray and the offscreen platform has none. The
// icon comes back by itself when the tray host returns: Qt docks it again in
// a restarted or late X11 tray and registers it again with a restarted
// StatusNotifierWatcher; a watcher that appears only later is seen here and
// the icon is put up then, with its last picture and tip.
class SystemTrayIcon final : public TrayIcon {
    Q_OBJECT

public:
    struct Options {
        // Where the notification service and the tray host are looked for;
        // unset: the session bus.
        std::optional<QDBusConnection> bus;
        // Whether a tray can show the icon now; unset: Qt's answer.
        std::function<bool()> trayAvailable;
    };

    static bool IsSystemTrayAvailable();

    explicit SystemTrayIcon(QObject* parent = nullptr);
    explicit SystemTrayIcon(Options options, QObject* parent = nullptr);
    ~SystemTrayIcon() override;

    void Add(const QString& tip) override;
    void SetIcon(const QIcon& icon) override;
    bool SetImage(const QByteArray& iconFile) override;
    void SetMenu(QMenu* menu) override;
    void ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                     int durationMs) override;
    void Remove() override;

    bool IsShown() const override;
    QString tip() const override { return tip_; }
    QIcon icon() const override { return ShownImage(); }
    Notice lastNotice() const override { return notice_; }

    // The notification service has answered and takes the balloons.
    bool desktopNotificationsReady() const;

private:
    void WatchDesktop();
    void OnTrayHostChanged();
    void PutIconUp();
    QIcon ShownImage() const;
    void TakeBalloonAway();

    Options options_;
    QString tip_;
    QIcon image_;
    QMenu* menu_ = nullptr;
    bool added_ = false;
    bool trayAvailable_ = false;
    Notice notice_;
    QTimer balloonTimer_;
    QSystemTrayIcon* icon_ = nullptr;
    DesktopNotifications* notifications_ = nullptr;
    QDBusServiceWatcher* trayHostWatcher_ = nullptr;
};

}  // namespace vinylo::platform
