/*
 * Adds the behaviour common to the main windows on top of FramelessWindow: drag areas, title
 * buttons that minimise or emit a close signal, a shadow attached once, and tray-aware hiding. The
 * Options given at construction decide whether minimising hides the window and which shadow is
 * used.
 */
#include "ui/main_window_shell.h"

#include <QCloseEvent>
#include <QTimer>

#include "ui/image_button.h"
#include "ui/window_dragger.h"
#include "ui/window_shadow.h"

namespace vinylo::ui {

MainWindowShell::MainWindowShell(QSize size, Options options, QWidget* parent)
    : FramelessWindow(size, parent), options_(std::move(options)) {}

void MainWindowShell::AddDragArea(QWidget* area, std::initializer_list<QWidget*> handles) {
    WindowDragger* dragger = WindowDragger::Install(area);
    for (QWidget* handle : handles)
        dragger->AddHandle(handle);
}

ImageButton* MainWindowShell::AddMinimiseButton(QWidget* parent, const QString& name,
                                                QRect geometry) {
    auto* button = new ImageButton(PaintMinimiseGlyph, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setToolTip(QStringLiteral("最小化"));
    connect(button, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    return button;
}

ImageButton* MainWindowShell::AddCloseButton(QWidget* parent, const QString& name, QRect geometry) {
    auto* button = new ImageButton(PaintCloseGlyph, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setToolTip(QStringLiteral("关闭"));
    // The close button only emits a signal; closing, hiding or quitting is left to whoever
    // listens.
    connect(button, &QAbstractButton::clicked, this, &MainWindowShell::closeButtonClicked);
    return button;
}

void MainWindowShell::HideOrMinimise() {
    if (options_.trayAvailable) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindowShell::ToggleFromTray() {
    if (isHidden()) {
        ShowNormalCentred();
    } else {
        hide();
    }
}

void MainWindowShell::changeEvent(QEvent* event) {
    FramelessWindow::changeEvent(event);
    // The shadow is set up only on the first activation; shadowAttached_ keeps later activations
    // from adding it again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !shadowAttached_) {
        shadowAttached_ = true;
        SetWindowShadow(this, options_.shadowColour, options_.shadowSize);
        update();
    }
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        options_.minimiseHidesToTray && options_.trayAvailable) {
        // Hidden after the state change has settled; the tray brings it back.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
    }
}

void MainWindowShell::closeEvent(QCloseEvent* event) {
    // The close is always accepted here; the signal tells listeners the window is going away.
    event->accept();
    emit closedByWindowSystem();
}

}  // namespace vinylo::ui
