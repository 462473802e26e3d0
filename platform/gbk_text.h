#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

// The one place where GBK bytes (wire messages, settings files) meet QString
// (widgets). Received bytes end at their first zero byte.
namespace vinylo::platform {

QString FromGbk(std::string_view gbk);
QString FromGbk(const QByteArray& gbk);
std::string ToGbk(const QString& text);
QByteArray ToGbkBytes(const QString& text);

// The longest start of `text` whose GBK form takes at most maxBytes, never
// ending inside a character: the shell's fixed text buffers (a tray tip of
// 127 bytes, a balloon of 255) cut this way.
QString CutToGbkBytes(const QString& text, size_t maxBytes);

// The first `maxUnits` UTF-16 units of `text`, one fewer when the last would
// be the first half of a character outside the BMP (an emoji): a text shown
// or kept is never cut inside a character.
QString CutToUnits(const QString& text, qsizetype maxUnits);

}  // namespace vinylo::platform
