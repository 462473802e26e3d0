#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

namespace vinylo::ui {

// A QR code (libqrencode, 8-bit mode, error correction M): the room's
// address for a phone's camera. Shown by the server window and served by the
// catalogue as a PNG.
class QrCode {
public:
    // The code of `text` (UTF-8 bytes); empty when it does not fit a QR code.
    static QrCode Encode(const QByteArray& text);

    bool isEmpty() const { return size_ == 0; }
    int size() const { return size_; }  // modules a side
    bool Dark(int x, int y) const { return modules_[static_cast<size_t>(y * size_ + x)]; }

    // Black modules of `scale` pixels on white, with the quiet zone of four
    // modules that readers need; a null image for an empty code.
    QImage ToImage(int scale) const;

    static constexpr int kQuietZone = 4;

private:
    int size_ = 0;
    std::vector<bool> modules_;
};

}  // namespace vinylo::ui
