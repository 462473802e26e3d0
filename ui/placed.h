#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <type_traits>

namespace vinylo::ui {

// Gives a control its designed name (as objectName, so tests and tools find
// it) and its designed place and size in its parent. A label shows its text
// as plain text: names, titles and announcements come from outside, and a
// label reading them as markup would load the pictures they name.
template <typename Widget>
Widget* Placed(Widget* widget, const QString& name, QRect geometry) {
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    if constexpr (std::is_base_of_v<QLabel, Widget>)
        widget->setTextFormat(Qt::PlainText);
    return widget;
}

}  // namespace vinylo::ui
