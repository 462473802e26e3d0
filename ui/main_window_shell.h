#pragma once

#include <QColor>
#include <QRect>
#include <initializer_list>
#include <optional>

#include "ui/frameless_window.h"

namespace vinylo::ui {

class ImageButton;

// What both programs' main windows share around their own controls: a
// frameless, fixed-size window dragged by its title area, its own minimise
// and close buttons, the soft outline taken on the first activation, and
// what minimising means (hiding to the tray only where a tray exists).
class MainWindowShell : public FramelessWindow {
    Q_OBJECT

public:
    struct Options {
        // The drop shadow attached on the first activation.
        QColor shadowColour{128, 128, 128};
        std::optional<int> shadowSize;  // unset: the shadow's default ring
        // Whether minimising hides the window to the tray; only honoured when
        // a tray exists, so the window can always be brought back.
        bool minimiseHidesToTray = false;
        bool trayAvailable = false;
    };

    MainWindowShell(QSize size, Options options, QWidget* parent = nullptr);

    // Left-button drags on `area`, and on each of `handles` lying on it,
    // move the window.
    void AddDragArea(QWidget* area, std::initializer_list<QWidget*> handles = {});

    // A title button at `geometry` inside `parent`, with its designed name.
    ImageButton* AddMinimiseButton(QWidget* parent, const QString& name, QRect geometry);
    ImageButton* AddCloseButton(QWidget* parent, const QString& name, QRect geometry);

    // Hidden to the tray where there is one; otherwise minimised, so the
    // window can always come back.
    void HideOrMinimise();
    // The tray's left button: hidden -> shown, centred; shown -> hidden.
    void ToggleFromTray();

    bool trayAvailable() const { return options_.trayAvailable; }
    bool shadowAttached() const { return shadowAttached_; }

signals:
    // One of the window's own close buttons was clicked.
    void closeButtonClicked();
    // The window system closed the window (a keyboard shortcut, the task
    // bar, the window manager): the window is going away.
    void closedByWindowSystem();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Options options_;
    bool shadowAttached_ = false;
};

}  // namespace vinylo::ui
