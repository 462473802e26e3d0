/*
 * Makes a plain-text QLabel react to the left button: a press emits leftPressed and a double-click
 * emits doubleClicked, and each is then accepted. Other buttons fall through to QLabel's own
 * handling.
 */
#include "ui/click_label.h"

#include <QMouseEvent>

namespace vinylo::ui {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

// Qt delivers a press before a double-click, so a left double-click also emits leftPressed first.
void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit leftPressed();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}

}  // namespace vinylo::ui
