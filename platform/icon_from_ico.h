#pragma once

#include <QByteArray>
#include <QIcon>

namespace vinylo::platform {

// The pictures of an .ico file as one icon, every size the file holds; a null
// icon when the bytes are no icon file (or an absurdly large one). Only the
// ICO decoder sees the bytes. Needs the GUI application (pixmaps).
QIcon IconFromIcoFile(const QByteArray& bytes);

}  // namespace vinylo::platform
