#pragma once

#include <QImage>
#include <array>
#include <string_view>

namespace vinylo::ui {

// Avatars a guest of the web room may pick before joining, drawn in code
// (a record, a note, headphones, a microphone, a cat, a bear, a star, a
// smile), each on a colour of its own. The catalogue serves them.
inline constexpr int kDrawnAvatarCount = 8;
inline constexpr int kDrawnAvatarSize = 120;
// Their names, in order: the catalogue serves avatar i as "/avatars/<name>.png".
inline constexpr std::array<std::string_view, kDrawnAvatarCount> kDrawnAvatarNames = {
    "record", "note", "headphones", "microphone", "cat", "bear", "star", "smile"};

// Avatar `index` (0 to kDrawnAvatarCount - 1); a null image outside.
QImage DrawnAvatar(int index);

}  // namespace vinylo::ui
