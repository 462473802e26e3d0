#pragma once

#include <QImage>
#include <QString>

namespace vinylo::testing {

// What a QR code in `image` says, read by zbarimg (zbar-tools) as a phone's
// camera would read it; empty when no code is found.
QString ReadQrCode(const QImage& image);

}  // namespace vinylo::testing
