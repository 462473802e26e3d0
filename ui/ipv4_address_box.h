#pragma once

#include <QFrame>
#include <QString>
#include <array>

class QLineEdit;

namespace vinylo::ui {

// An IPv4 address box: four fields of 0 to 255 between dots. Typing a dot,
// or a third digit, moves on to the next field; Backspace in an empty field
// goes back.
class Ipv4AddressBox : public QFrame {
    Q_OBJECT

public:
    explicit Ipv4AddressBox(QWidget* parent = nullptr);

    // Dotted decimal; a blank field reads as 0, and all four blank read as
    // the empty text.
    QString Address() const;
    // Shows what it can of `address`: each of the first four dot-separated
    // pieces that is a number from 0 to 255 fills its field, any other
    // piece leaves its field blank. Does not signal.
    void SetAddress(const QString& address);

    QLineEdit* field(int index) const { return fields_[static_cast<size_t>(index)]; }

signals:
    // The user changed a field.
    void addressEdited(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int IndexOf(QObject* field) const;
    void FocusField(int index, bool atEnd);

    std::array<QLineEdit*, 4> fields_{};
};

}  // namespace vinylo::ui
