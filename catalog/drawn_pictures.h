#pragma once

#include <QByteArray>
#include <QImage>
#include <string_view>

namespace vinylo::catalog {

// The pictures the catalogue draws itself, as PNG files: the 25 emoticons and
// the avatars (drawn by the same code the programs show them with), and a cover
// for a song that has none. Safe on any thread.
class DrawnPictures {
public:
    // Emoticons are served at twice the picker's icon size, crisp in a bubble.
    static constexpr int kEmoticonSize = 72;
    static constexpr int kCoverSize = 300;
    static constexpr int kOperatorAvatarSize = 100;

    // Emoticon `index` of the picker's table (0-24); empty outside it.
    static QByteArray Emoticon(int index);
    static QByteArray DefaultAvatar();
    // The drawn avatar called `name` (ui::kDrawnAvatarNames); empty for another name.
    static QByteArray Avatar(std::string_view name);
    // The operator's avatar: the program's logo.
    static QByteArray OperatorAvatar();
    // The system robot's avatar (the server's notices to one requester): a
    // robot's head, the operator's size.
    static QByteArray RobotAvatar();
    // A record sleeve in a colour of its own for each `seed` (a song's id).
    static QByteArray Cover(std::string_view seed);

    static QByteArray Png(const QImage& image);
};

}  // namespace vinylo::catalog
