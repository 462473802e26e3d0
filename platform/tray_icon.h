#pragma once

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QString>
#include <cstddef>

class QMenu;

namespace vinylo::platform {

// The program's icon in the notification area and the balloon notices that
// come from it. The real one is SystemTrayIcon; FakeTrayIcon stands in for it
// in tests. Everything runs on the GUI thread.
//
// Texts are cut to the shell's buffers, counted in GBK bytes and never inside
// a character. One balloon shows at a time: a new one replaces the one
// showing and its own duration starts again; when it runs out the balloon is
// taken away. The last notice is kept whether or not anything could show it,
// so a status line can show it instead.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    static constexpr size_t kMaxTipBytes = 127;
    static constexpr size_t kMaxBalloonTextBytes = 255;
    static constexpr size_t kMaxBalloonTitleBytes = 63;

    // The numbers are the design's icon kinds.
    enum class BalloonIcon { None = 0, Information = 1, Warning = 2, Error = 3 };
    Q_ENUM(BalloonIcon)

    // Where the last notice was shown.
    enum class Surface {
        Nowhere,              // no tray and no notification service: only kept here
        TrayBalloon,          // a balloon from the icon
        DesktopNotification,  // the desktop's notification service
    };
    Q_ENUM(Surface)

    struct Notice {
        QString title;
        QString text;
        BalloonIcon icon = BalloonIcon::None;
        bool showing = false;  // false once its time ran out or it was taken away
        Surface surface = Surface::Nowhere;
    };

    using QObject::QObject;
    ~TrayIcon() override = default;

    // Puts the icon into the notification area with this tip. The icon is the
    // one set last (SetIcon, SetImage), else the application's window icon;
    // with neither it appears once it has one.
    virtual void Add(const QString& tip) = 0;
    virtual void SetIcon(const QIcon& icon) = 0;
    // The bytes of an .ico file. False when they do not decode: the icon stays
    // as it was.
    virtual bool SetImage(const QByteArray& iconFile) = 0;
    // Opens on the right mouse button; null: no menu.
    virtual void SetMenu(QMenu* menu) = 0;
    virtual void ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                             int durationMs) = 0;
    // Takes the icon and any balloon away.
    virtual void Remove() = 0;

    // The icon is in a notification area now.
    virtual bool IsShown() const = 0;
    virtual QString tip() const = 0;
    virtual QIcon icon() const = 0;
    virtual Notice lastNotice() const = 0;

    // The server's icon: picture, tip and menu at once.
    void Show(const QIcon& icon, const QString& tip, QMenu* menu) {
        SetIcon(icon);
        SetMenu(menu);
        Add(tip);
    }

signals:
    void leftClicked();
    // lastNotice() changed: a balloon came or went.
    void noticeChanged();
};

}  // namespace vinylo::platform
