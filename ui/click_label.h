#pragma once

#include <QLabel>

namespace vinylo::ui {

// A label or picture the user can press: the design's transparent labels
// and picture boxes that start something on a left-button press or a
// double-click (the search magnifier, the avatar, a link-like hint).
class ClickLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickLabel(QWidget* parent = nullptr);
    ClickLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void leftPressed();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace vinylo::ui
