#pragma once

#include <QImage>

namespace vinylo::ui {

inline constexpr int kEmoticonIconSize = 36;

// The picker's icon of emoticon `index` (0-24): a `size` x `size` picture
// with alpha (36 x 36 in the picker), drawn here: a dog, a cat and a husky
// first, then yellow faces with the expression of each emoticon. Empty for an
// index outside the table.
QImage EmoticonIcon(int index, int size = kEmoticonIconSize);

}  // namespace vinylo::ui
