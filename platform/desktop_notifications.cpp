/*
 * Drives the desktop notification service over D-Bus without ever blocking. At most one Notify
 * call is on the wire at a time. A Show made meanwhile waits in waiting_, and a Close waits in
 * closeWhenAnswered_. Both are acted on once the answer brings the id that the next Notify
 * replaces or the close removes. Every owner change of the service bumps generation_, clears this
 * state and asks for capabilities again. Answers tagged with an older generation are then ignored.
 */
#include "platform/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QVariantMap>

namespace vinylo::platform {
namespace {

const QString& Service() {
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

const QString& Path() {
    static const QString path = QStringLiteral("/org/freedesktop/Notifications");
    return path;
}

// A service that takes longer than this to answer is as good as absent.
constexpr int kCallTimeoutMs = 5000;

// The names are freedesktop icon names. None yields an empty string, which asks for no icon.
QString IconName(TrayIcon::BalloonIcon icon) {
    switch (icon) {
        case TrayIcon::BalloonIcon::Information:
            return QStringLiteral("dialog-information");
        case TrayIcon::BalloonIcon::Warning:
            return QStringLiteral("dialog-warning");
        case TrayIcon::BalloonIcon::Error:
            return QStringLiteral("dialog-error");
        case TrayIcon::BalloonIcon::None:
            break;
    }
    return {};
}

// 1 normal, 2 critical. Low urgency would let some desktops skip the popup.
uchar Urgency(TrayIcon::BalloonIcon icon) {
    return icon == TrayIcon::BalloonIcon::Error ? 2 : 1;
}

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // No watcher and no capabilities request, so ready_ stays false and Show always returns false.
    if (!bus_.isConnected()) {
        return;
    }
    // Watch first, then ask: a service that appears in between is seen by one
    // or the other.
    auto* watcher =
        new QDBusServiceWatcher(Service(), bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means the service left the bus; a non-empty one means it came
                // or was restarted.
                OnOwnerChanged(!newOwner.isEmpty());
            });
    bus_.connect(Service(), Path(), Service(), QStringLiteral("NotificationClosed"), this,
                 SLOT(OnNotificationClosed(uint, uint)));
    AskCapabilities();
}

// With a Notify on its way, the id of its notice is not yet known, so no close is sent for it.
DesktopNotifications::~DesktopNotifications() {
    if (!notifyInFlight_) {
        SendClose();
    }
    bus_.disconnect(Service(), Path(), Service(), QStringLiteral("NotificationClosed"), this,
                    SLOT(OnNotificationClosed(uint, uint)));
}

bool DesktopNotifications::Show(const QString& title, const QString& text,
                                TrayIcon::BalloonIcon icon, int durationMs) {
    if (!ready_) {
        return false;
    }
    // The body may be read as markup; a song title from the network must not
    // become a link or a picture.
    Notice notice{title, markup_ ? text.toHtmlEscaped() : text, icon, durationMs};
    // A Show cancels a Close that was waiting for an answer.
    closeWhenAnswered_ = false;
    // Only the newest waiting notice survives. Three quick Shows send the first, then the third in
    // place of it.
    if (notifyInFlight_) {
        // Without the id of the one on its way this one would stand beside it.
        waiting_ = std::move(notice);
    } else {
        SendNotify(notice);
    }
    return true;
}

void DesktopNotifications::Close() {
    waiting_.reset();
    if (notifyInFlight_) {
        closeWhenAnswered_ = true;
    } else {
        SendClose();
    }
}

QDBusPendingCallWatcher* DesktopNotifications::Call(const QString& method,
                                                    const QList<QVariant>& arguments) {
    // The call neither starts the service by bus activation nor waits longer than 5000 ms. The
    // watcher belongs to this object and is freed by its finished handler.
    QDBusMessage message = QDBusMessage::createMethodCall(Service(), Path(), Service(), method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    return new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
}

void DesktopNotifications::AskCapabilities() {
    const uint64_t generation = generation_;
    auto* call = Call(QStringLiteral("GetCapabilities"), {});
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<QStringList> reply = *answered;
                // An answer from a service that has since gone or been replaced is dropped. An
                // error leaves the service not ready.
                if (generation != generation_ || reply.isError()) {
                    return;
                }
                // The body is escaped only when the service says it reads markup.
                markup_ = reply.value().contains(QStringLiteral("body-markup"));
                SetReady(true);
            });
}

void DesktopNotifications::SendNotify(const Notice& notice) {
    QVariantMap hints;
    // The urgency goes as a D-Bus byte.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(Urgency(notice.icon)));
    const uint64_t generation = generation_;
    notifyInFlight_ = true;
    // Arguments in Notify's order: application name, id to replace (0 for a new notice), icon,
    // summary, body, no actions, hints, expiry in ms.
    auto* call = Call(QStringLiteral("Notify"),
                      {QGuiApplication::applicationDisplayName(), id_, IconName(notice.icon),
                       notice.title, notice.body, QStringList(), hints, notice.durationMs});
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                // OnOwnerChanged has already cleared notifyInFlight_ for that generation.
                if (generation != generation_) {
                    return;
                }
                notifyInFlight_ = false;
                const QDBusPendingReply<uint> reply = *answered;
                // A failed Notify keeps the previous id.
                if (!reply.isError()) {
                    id_ = reply.value();
                }
                // Show clears closeWhenAnswered_ and Close clears waiting_, so at most one of the
                // two branches applies.
                if (waiting_) {
                    const Notice next = std::move(*waiting_);
                    waiting_.reset();
                    SendNotify(next);
                } else if (closeWhenAnswered_) {
                    closeWhenAnswered_ = false;
                    SendClose();
                }
            });
}

void DesktopNotifications::SendClose() {
    // No notice is known, or nothing can be sent.
    if (id_ == 0 || !bus_.isConnected()) {
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(Service(), Path(), Service(),
                                                          QStringLiteral("CloseNotification"));
    message << id_;
    message.setAutoStartService(false);
    // Sent without waiting for a reply. Clearing id_ right away means the service's later
    // NotificationClosed for it does not raise closedByService.
    bus_.send(message);
    id_ = 0;
}

void DesktopNotifications::OnNotificationClosed(uint id, uint /*reason*/) {
    // While a replacement is on its way the closed notice is already the old one.
    if (id != 0 && id == id_ && !notifyInFlight_) {
        id_ = 0;
        emit closedByService();
    }
}

void DesktopNotifications::OnOwnerChanged(bool present) {
    // A notice of the service that went went with it.
    const bool hadNotice = id_ != 0 || notifyInFlight_;
    // From here, every answer to a call made before is ignored.
    ++generation_;
    id_ = 0;
    notifyInFlight_ = false;
    waiting_.reset();
    closeWhenAnswered_ = false;
    SetReady(false);
    if (hadNotice) {
        emit closedByService();
    }
    if (present) {
        // A restarted service must answer GetCapabilities before Show works again.
        AskCapabilities();
    }
}

void DesktopNotifications::SetReady(bool ready) {
    // readyChanged fires only on a real change.
    if (ready_ != ready) {
        ready_ = ready;
        emit readyChanged(ready);
    }
}

}  // namespace vinylo::platform
