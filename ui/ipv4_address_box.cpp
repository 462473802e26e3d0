/*
 * Builds an IPv4 entry from four line edits separated by dot labels, inside a frame that paints
 * its own rounded border. A validator limits each field to empty text or a number up to 255. The
 * frame filters the fields' key and focus events to move between them. Address and SetAddress
 * convert between the fields and dotted text, and each user edit emits addressEdited with the
 * whole address.
 */
#include "ui/ipv4_address_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "ui/palette.h"

namespace vinylo::ui {
namespace {

// Requires a leading digit, so signed text such as "+5" or "-0" is refused even though toInt reads
// it; "007" passes and becomes 7.
bool IsOctet(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok && !text.isEmpty() && text.size() <= 3 && value >= 0 && value <= 255 &&
           text.front().isDigit();
}

}  // namespace

Ipv4AddressBox::Ipv4AddressBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(
        QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"
                       "QLabel { background: transparent; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(0);
    // Matches empty text, 0 to 255, or a two-digit number with a leading zero such as "05". "000"
    // and "256" are rejected, so only 100 to 255 can reach three digits.
    static const QRegularExpression octet(QStringLiteral("(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])?"));
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setTextFormat(Qt::PlainText);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setAlignment(Qt::AlignCenter);
        field->setValidator(new QRegularExpressionValidator(octet, field));
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // Three characters means the field is full, so typing "192" in the first field moves
            // on to the second with its text selected; the signal still goes out after the move.
            if (text.size() == 3 && i + 1 < fields_.size())
                FocusField(static_cast<int>(i) + 1, false);
            emit addressEdited(Address());
        });
        layout->addWidget(field, 1);
        fields_[i] = field;
    }
}

QString Ipv4AddressBox::Address() const {
    QStringList parts;
    bool any = false;
    for (QLineEdit* field : fields_) {
        any = any || !field->text().isEmpty();
        parts << (field->text().isEmpty() ? QStringLiteral("0")
                                          : QString::number(field->text().toInt()));
    }
    return any ? parts.join(QLatin1Char('.')) : QString();
}

void Ipv4AddressBox::SetAddress(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    for (size_t i = 0; i < fields_.size(); ++i) {
        const QString part = static_cast<qsizetype>(i) < parts.size()
                                 ? parts[static_cast<qsizetype>(i)].trimmed()
                                 : QString();
        // Pieces past the fourth are ignored, and missing ones blank their field. setText does not
        // emit textEdited, so no addressEdited follows. Example: "192.168.x" fills 192 and 168 and
        // blanks the last two fields.
        fields_[i]->setText(IsOctet(part) ? QString::number(part.toInt()) : QString());
    }
}

void Ipv4AddressBox::paintEvent(QPaintEvent*) {
    // Drawn here rather than by a style sheet: the box carries its designed
    // name, and a sheet for QFrame would reach the dots too.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus() || (focusWidget() != nullptr && isAncestorOf(focusWidget()));
    painter.setPen(focused ? palette::kAccentLight : palette::kBorder);
    painter.setBrush(isEnabled() ? QColor(Qt::white) : palette::kPanel);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

int Ipv4AddressBox::IndexOf(QObject* field) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] == field)
            return static_cast<int>(i);
    }
    return -1;
}

void Ipv4AddressBox::FocusField(int index, bool atEnd) {
    QLineEdit* field = fields_[static_cast<size_t>(index)];
    field->setFocus(Qt::OtherFocusReason);
    if (atEnd)
        field->end(false);
    else
        field->selectAll();
}

bool Ipv4AddressBox::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    // Repainting on each field's focus change keeps the border colour in paintEvent current.
    if (index >= 0 && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (index >= 0 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* field = fields_[static_cast<size_t>(index)];
        // In the first three fields a dot or space is always swallowed, and it moves on only when
        // the field has text. In the last field it reaches the line edit, whose validator refuses
        // it.
        if ((key->key() == Qt::Key_Period || key->key() == Qt::Key_Space) && index < 3) {
            if (!field->text().isEmpty())
                FocusField(index + 1, false);
            return true;
        }
        // Backspace at the very start, with nothing selected, goes to the end of the previous
        // field instead of deleting; with a selection the line edit deletes it as usual.
        if (key->key() == Qt::Key_Backspace && field->cursorPosition() == 0 && index > 0 &&
            !field->hasSelectedText()) {
            FocusField(index - 1, true);
            return true;
        }
        if (key->key() == Qt::Key_Left && field->cursorPosition() == 0 && index > 0) {
            FocusField(index - 1, true);
            return true;
        }
        if (key->key() == Qt::Key_Right && field->cursorPosition() == field->text().size() &&
            index < 3) {
            FocusField(index + 1, false);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace vinylo::ui
