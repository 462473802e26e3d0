/*
 * Keeps one virtual clock per address, which every message pushes ahead; how far that clock runs
 * ahead of now decides whether the message is accepted, dropped or closes the connection.
 */
#include "server/flood_control.h"

#include <algorithm>

namespace vinylo::server {

// Example: burst 5, perSecond 2 and closeAfter 3 give 500 ms per message, drop above 2500 ms ahead
// and close above 4000.
FloodControl::FloodControl(int burst, double perSecond, int closeAfter)
    : messageMs_(1000.0 / std::max(perSecond, 0.001)),
      dropAheadMs_(messageMs_ * std::max(burst, 1)),
      closeAheadMs_(messageMs_ * (std::max(burst, 1) + std::max(closeAfter, 1))) {}

FloodControl::Verdict FloodControl::Admit(const QString& address, qint64 nowMs) {
    const double now = static_cast<double>(nowMs);
    // An unseen address starts at 0, so its first message lands one message ahead of now.
    double& clock = clocks_[address];
    clock = std::max(clock, now) + messageMs_;
    const double ahead = clock - now;
    if (ahead > closeAheadMs_)
        return Verdict::Close;
    if (ahead > dropAheadMs_)
        return Verdict::Drop;
    return Verdict::Accept;
}

void FloodControl::Forget(const QString& address) {
    clocks_.remove(address);
}

}  // namespace vinylo::server
