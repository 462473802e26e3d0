/*
 * Shows a message box that does not block, or hands the request to a handler set by
 * SetMessageBoxHandler. The handler receives the text, the caption (kDefaultCaption when the
 * caption given is empty) and the icon, and onClosed runs as soon as it returns. Without a
 * handler, the QMessageBox opened with open() deletes itself on close and runs onClosed from its
 * finished signal.
 */
#include "platform/message_box.h"

#include <QMessageBox>

namespace vinylo::platform {
namespace {

// A function-local static, so the handler exists on first use from either function.
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                    std::function<void()> onClosed) {
    MessageBoxRequest request{
        text, caption.isEmpty() ? QString::fromUtf16(kDefaultCaption) : caption, icon};
    if (Handler()) {
        Handler()(request);
        if (onClosed)
            onClosed();
        return;
    }
    auto* box =
        new QMessageBox(ToQtIcon(icon), request.caption, QString(), QMessageBox::Ok, parent);
    // Set as plain text before the text is given: it may name what came from
    // outside (a song, a reason).
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (onClosed) {
        QObject::connect(box, &QMessageBox::finished, box, [onClosed](int) { onClosed(); });
    }
    box->open();
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

}  // namespace vinylo::platform
