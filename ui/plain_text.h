#pragma once

#include <QString>
#include <QTextDocument>

namespace vinylo::ui {

// A tooltip that shows `text` as it is written. Qt reads a tooltip that looks
// like markup as markup (there is no plain-text setting for tooltips), so
// such a text goes as markup of its own, escaped.
inline QString PlainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace vinylo::ui
