#pragma once

#include <QWidget>

class QLabel;

namespace vinylo::server {

// The web room's address for the guests' phones: a QR code to scan and the
// same address as text, with a word on how to get in. Opened from the
// server window's title bar.
class RoomAddressWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kQrModulePixels = 8;

    explicit RoomAddressWindow(QWidget* parent = nullptr);

    // The page's address, e.g. "http://192.168.1.20:8080/".
    void SetAddress(const QString& address);
    const QString& address() const { return address_; }

    QLabel* qrCode() const { return qrCode_; }             // 二维码
    QLabel* addressLabel() const { return addressText_; }  // 房间地址

private:
    QString address_;
    QLabel* qrCode_ = nullptr;
    QLabel* addressText_ = nullptr;
};

}  // namespace vinylo::server
