#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/tray_icon.h"

class QDBusPendingCallWatcher;

namespace vinylo::platform {

// Notices through the desktop's notification service
// (org.freedesktop.Notifications) on a D-Bus bus, for desktops without a
// tray. One notice at a time: each one replaces the one shown before, and
// Close takes it away. Every call is asynchronous; nothing waits for the bus.
//
// The service counts as ready once it has answered GetCapabilities. It is
// followed as it comes, goes and is restarted, and is never started on
// demand: a session without one simply has none.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    // A bus that is not connected gives an object that is never ready.
    explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);
    ~DesktopNotifications() override;

    bool IsReady() const { return ready_; }

    // False when the service is not ready (nothing is sent). The text reaches
    // the service as plain text, also where it reads markup.
    bool Show(const QString& title, const QString& text, TrayIcon::BalloonIcon icon,
              int durationMs);
    void Close();

signals:
    void readyChanged(bool ready);
    // The service closed the notice shown last by itself (expired, dismissed).
    void closedByService();

private slots:
    void OnNotificationClosed(uint id, uint reason);

private:
    struct Notice {
        QString title;
        QString body;
        TrayIcon::BalloonIcon icon;
        int durationMs;
    };

    void OnOwnerChanged(bool present);
    void AskCapabilities();
    void SendNotify(const Notice& notice);
    void SendClose();
    void SetReady(bool ready);
    QDBusPendingCallWatcher* Call(const QString& method, const QList<QVariant>& arguments);

    QDBusConnection bus_;
    bool ready_ = false;
    bool markup_ = false;
    // Bumped whenever the service comes or goes: answers of an older one are
    // dropped, and its notice ids mean nothing to the new one.
    uint64_t generation_ = 0;
    uint id_ = 0;  // the notice shown last; 0: none
    bool notifyInFlight_ = false;
    std::optional<Notice> waiting_;  // to send once the id of the one on its way is known
    bool closeWhenAnswered_ = false;
};

}  // namespace vinylo::platform
