#include "ui/window_shadow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace vinylo::ui {
namespace {

// A ring wider than this would only make a huge, invisible window (alpha 0).
constexpr int kMaxShadowSize = 64;

#if QT_CONFIG(xcb)
// Whether a compositing manager runs for the X screen of `window`: it owns
// the selection _NET_WM_CM_S<screen> (the EWMH sign). Asked again at every
// placement, so a compositor that comes or goes is followed at the next move,
// show or state change.
bool X11Composited(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, static_cast<xcb_window_t>(window.winId())),
        nullptr);
    if (!geometry)
        return false;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    int screen = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it), ++screen) {
        if (it.data->root == root)
            break;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    std::free(atom);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}
#endif

// Whether translucent pixels of a window are blended with what lies behind
// it. On X11 that takes a compositing manager: without one (i3, Openbox, Xfce
// with its compositor off, most remote sessions) the X server shows the
// transparent pixels black. Other platforms always blend (Wayland) or draw
// into images (offscreen).
bool TranslucencyShown(const QWidget& window) {
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return X11Composited(window);
#else
    Q_UNUSED(window);
#endif
    return true;
}

// The pixels a shadow window of `size` may cover: its ring, never the target.
QRegion RingRegion(QSize size, int ringWidth) {
    const QRect outer(QPoint(0, 0), size);
    return QRegion(outer) - QRegion(outer.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth));
}

// The shadow window of one target. It is a child window of the target (so it
// stays with it and goes with it) and watches the target's events, which the
// Windows programs did by subclassing the target.
class ShadowWindow : public QWidget {
    Q_OBJECT
public:
    explicit ShadowWindow(QWidget* target)
        : QWidget(target, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                              Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
          target_(target) {
        setObjectName(QStringLiteral("WindowShadow"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
    }

    void SetLook(const QColor& colour, int size) {
        colour_ = colour;
        size_ = size;
    }
    int ringWidth() const { return size_; }

protected:
    bool event(QEvent* event) override {
        // Some platforms (offscreen among them) activate every window shown,
        // whatever its flags: the activation belongs to the target.
        if (event->type() == QEvent::WindowActivate && target_->isVisible()) {
            target_->activateWindow();
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::WindowStateChange:
                    PlaceShadow(target_);
                    break;
                case QEvent::Show:
                    PlaceShadow(target_, true);
                    break;
                case QEvent::Hide:
                    PlaceShadow(target_, false);
                    break;
                default:
                    break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintShadowRing(painter, size(), colour_, size_);
    }

private:
    QWidget* target_;
    QColor colour_;
    int size_ = kDefaultShadowSize;
};

ShadowWindow* FindShadow(QWidget* target) {
    if (!target)
        return nullptr;
    return target->findChild<ShadowWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

bool SetWindowShadow(QWidget* target, const QColor& colour, std::optional<int> size) {
    if (!target || !target->isWindow())
        return false;
    auto* shadow = FindShadow(target);
    if (size && *size <= 0) {
        // Deleting the shadow also removes its event filter from the target.
        delete shadow;
        return false;
    }
    if (!shadow)
        shadow = new ShadowWindow(target);
    shadow->SetLook(colour, std::min(size.value_or(kDefaultShadowSize), kMaxShadowSize));
    PlaceShadow(target);
    return true;
}

void PlaceShadow(QWidget* target, std::optional<bool> visible) {
    auto* shadow = FindShadow(target);
    if (!shadow)
        return;
    const bool shown = visible.value_or(target->isVisible());
    if (!shown || target->isMinimized() || target->isMaximized() || target->isFullScreen()) {
        shadow->hide();
        return;
    }
    const QRect frame = target->frameGeometry();
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    // A ring of translucent lines cannot be shown without blending: rather
    // no outline than a black frame. The shadow window is shaped to its ring
    // in any case, so even while blending stops (a compositor that quits)
    // it never covers the target.
    if (!TranslucencyShown(*target)) {
        shadow->hide();
        return;
    }
    const int s = shadow->ringWidth();
    shadow->setGeometry(frame.adjusted(-s, -s, s, s));
    shadow->setMask(RingRegion(shadow->size(), s));
    if (!shadow->isVisible())
        shadow->show();
    shadow->update();
}

QWidget* ShadowOf(QWidget* target) {
    return FindShadow(target);
}

void PaintShadowRing(QPainter& painter, QSize size, const QColor& colour, int ringWidth) {
    const int w = size.width();
    const int h = size.height();
    const int s = ringWidth;
    if (s <= 0 || w <= 0 || h <= 0)
        return;
    const int per = (s < 9 ? 100 : 150) / s;

    painter.save();
    painter.setClipRegion(QRegion(0, 0, w, h) - QRegion(s, s, w - 2 * s, h - 2 * s));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 1; i <= s; ++i) {
        QColor line = colour;
        line.setAlpha(std::min(per * i, 255));
        // Line i is a one-pixel band on pixel column/row i - 1 from the
        // outside, a rounded outline of radius 4 along its middle. Filling
        // between two outlines whose straight edges lie on pixel borders
        // gives those pixels exactly the line's alpha.
        QPainterPath band;
        band.setFillRule(Qt::OddEvenFill);
        band.addRoundedRect(QRectF(i - 1, i - 1, w - 2 * i + 2, h - 2 * i + 2), 4.5, 4.5);
        band.addRoundedRect(QRectF(i, i, w - 2 * i, h - 2 * i), 3.5, 3.5);
        painter.fillPath(band, line);
    }
    painter.restore();
}

QImage RenderShadowRing(QSize size, const QColor& colour, int ringWidth) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintShadowRing(painter, size, colour, ringWidth);
    return image;
}

}  // namespace vinylo::ui

#include "window_shadow.moc"
