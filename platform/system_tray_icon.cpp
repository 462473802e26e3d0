/*
 * Implements the tray icon over QSystemTrayIcon and routes balloons to the D-Bus notification
 * service, a tray balloon, or nowhere. WatchDesktop is called lazily from Add or ShowBalloon. It
 * creates the notification client and, on a connected bus, a watcher for the
 * StatusNotifierWatcher's owner. When the owner changes, the tray's availability is asked again
 * and PutIconUp runs. PutIconUp creates the QSystemTrayIcon on first need and pushes the current
 * picture, tip and menu each time. notice_ and balloonTimer_ together track the one balloon
 * showing; the timer takes it away when its duration runs out.
 */
#include "platform/system_tray_icon.h"

#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <algorithm>

#include "platform/desktop_notifications.h"
#include "platform/gbk_text.h"
#include "platform/icon_from_ico.h"

namespace vinylo::platform {
namespace {

// The StatusNotifierItem tray host of KDE, GNOME's AppIndicator extension,
// waybar and others.
const QString& TrayWatcherService() {
    static const QString name = QStringLiteral("org.kde.StatusNotifierWatcher");
    return name;
}

bool IsX11() {
    // "xcb" is Qt's platform name for X11.
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Error maps to Qt's Critical; None and anything else map to NoIcon.
QSystemTrayIcon::MessageIcon MessageIconOf(TrayIcon::BalloonIcon icon) {
    switch (icon) {
        case TrayIcon::BalloonIcon::Information:
            return QSystemTrayIcon::Information;
        case TrayIcon::BalloonIcon::Warning:
            return QSystemTrayIcon::Warning;
        case TrayIcon::BalloonIcon::Error:
            return QSystemTrayIcon::Critical;
        case TrayIcon::BalloonIcon::None:
            break;
    }
    return QSystemTrayIcon::NoIcon;
}

}  // namespace

bool SystemTrayIcon::IsSystemTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

SystemTrayIcon::SystemTrayIcon(QObject* parent) : SystemTrayIcon(Options{}, parent) {}

SystemTrayIcon::SystemTrayIcon(Options options, QObject* parent)
    : TrayIcon(parent), options_(std::move(options)) {
    if (!options_.trayAvailable) {
        options_.trayAvailable = &SystemTrayIcon::IsSystemTrayAvailable;
    }
    balloonTimer_.setSingleShot(true);
    // A precise timer lets the balloon end close to the requested milliseconds.
    balloonTimer_.setTimerType(Qt::PreciseTimer);
    connect(&balloonTimer_, &QTimer::timeout, this, [this] {
        TakeBalloonAway();
        notice_.showing = false;
        emit noticeChanged();
    });
}

// The timer is stopped first so that its timeout cannot fire during destruction.
SystemTrayIcon::~SystemTrayIcon() {
    balloonTimer_.stop();
    if (notice_.showing) {
        TakeBalloonAway();
    }
}

void SystemTrayIcon::Add(const QString& tip) {
    // The tip is cut to kMaxTipBytes GBK bytes, never inside a character.
    tip_ = CutToGbkBytes(tip, kMaxTipBytes);
    added_ = true;
    WatchDesktop();
    // The tray's availability is sampled here, again when the tray host changes, and when a
    // balloon finds no tray.
    trayAvailable_ = options_.trayAvailable();
    PutIconUp();
}

void SystemTrayIcon::SetIcon(const QIcon& icon) {
    image_ = icon;
    PutIconUp();
}

bool SystemTrayIcon::SetImage(const QByteArray& iconFile) {
    // A null decode leaves image_ untouched and returns false.
    const QIcon decoded = IconFromIcoFile(iconFile);
    if (decoded.isNull()) {
        return false;
    }
    SetIcon(decoded);
    return true;
}

void SystemTrayIcon::SetMenu(QMenu* menu) {
    menu_ = menu;
    PutIconUp();
}

void SystemTrayIcon::ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                                 int durationMs) {
    // A balloon may come before Add, so the service is looked for here too.
    WatchDesktop();
    // A notice is always marked showing, even when it goes nowhere, so lastNotice() has it and the
    // timer ends it.
    Notice next{CutToGbkBytes(title, kMaxBalloonTitleBytes),
                CutToGbkBytes(text, kMaxBalloonTextBytes), icon, true, Surface::Nowhere};
    // The notification service wins over the tray balloon when both are there.
    if (notifications_->IsReady()) {
        next.surface = Surface::DesktopNotification;
    } else {
        if (!trayAvailable_) {
            // A tray may have come since the icon was added.
            trayAvailable_ = options_.trayAvailable();
            PutIconUp();
        }
        if (IsShown()) {
            next.surface = Surface::TrayBalloon;
        }
    }
    // Only a notice on a different surface is taken away here; on the same surface the new show
    // replaces it.
    if (notice_.showing && notice_.surface != next.surface) {
        TakeBalloonAway();
    }
    // A negative duration becomes 0, for example -5 becomes 0. The single-shot timer then fires on
    // the next pass of the event loop and takes the notice away.
    durationMs = std::max(0, durationMs);
    if (next.surface == Surface::DesktopNotification) {
        notifications_->Show(next.title, next.text, icon, durationMs);
    } else if (next.surface == Surface::TrayBalloon) {
        icon_->showMessage(next.title, next.text, MessageIconOf(icon), durationMs);
    }
    notice_ = std::move(next);
    balloonTimer_.start(durationMs);
    emit noticeChanged();
}

void SystemTrayIcon::Remove() {
    balloonTimer_.stop();
    if (notice_.showing) {
        TakeBalloonAway();
        notice_.showing = false;
        emit noticeChanged();
    }
    // With added_ false, PutIconUp does nothing until Add again. icon_ is hidden, not deleted, and
    // is reused then.
    added_ = false;
    if (icon_ != nullptr) {
        icon_->hide();
    }
}

bool SystemTrayIcon::IsShown() const {
    return added_ && trayAvailable_ && icon_ != nullptr && icon_->isVisible();
}

bool SystemTrayIcon::desktopNotificationsReady() const {
    return notifications_ != nullptr && notifications_->IsReady();
}

void SystemTrayIcon::WatchDesktop() {
    if (notifications_ != nullptr) {
        return;
    }
    const QDBusConnection bus = options_.bus ? *options_.bus : QDBusConnection::sessionBus();
    notifications_ = new DesktopNotifications(bus, this);
    // Only a desktop notice that is current is affected. The timer is stopped so that it does not
    // later close a notice the service has already closed.
    connect(notifications_, &DesktopNotifications::closedByService, this, [this] {
        if (notice_.showing && notice_.surface == Surface::DesktopNotification) {
            balloonTimer_.stop();
            notice_.showing = false;
            emit noticeChanged();
        }
    });
    // Without a connected bus there is no watcher, so a tray host that starts later goes unnoticed
    // here.
    if (bus.isConnected()) {
        trayHostWatcher_ = new QDBusServiceWatcher(TrayWatcherService(), bus,
                                                   QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(trayHostWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &SystemTrayIcon::OnTrayHostChanged);
    }
}

void SystemTrayIcon::OnTrayHostChanged() {
    trayAvailable_ = options_.trayAvailable();
    PutIconUp();
}

QIcon SystemTrayIcon::ShownImage() const {
    return image_.isNull() ? QGuiApplication::windowIcon() : image_;
}

void SystemTrayIcon::PutIconUp() {
    const QIcon image = ShownImage();
    // Before Add, or with no picture and no window icon, nothing is shown; SetIcon or Add calls
    // this again later.
    if (!added_ || image.isNull()) {
        return;
    }
    // On X11 Qt docks a shown icon in a tray that starts later; elsewhere an
    // icon shown without a tray goes nowhere.
    if (!trayAvailable_ && !IsX11()) {
        return;
    }
    if (icon_ == nullptr) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only Trigger, the plain click, raises leftClicked; other activations are
                    // ignored.
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit leftClicked();
                    }
                });
    }
    // Every call pushes the picture, tip and menu again, so an icon shown again carries the latest
    // ones.
    icon_->setIcon(image);
    icon_->setToolTip(tip_);
    icon_->setContextMenu(menu_);
    icon_->show();
}

void SystemTrayIcon::TakeBalloonAway() {
    switch (notice_.surface) {
        case Surface::DesktopNotification:
            notifications_->Close();
            break;
        case Surface::TrayBalloon:
            // Empty texts take the balloon down.
            if (icon_ != nullptr) {
                icon_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
            }
            break;
        case Surface::Nowhere:
            break;
    }
}

}  // namespace vinylo::platform
