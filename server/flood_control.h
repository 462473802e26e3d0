#pragma once

#include <QHash>
#include <QString>

namespace vinylo::server {

// Flood control per connection, in the manner of IRC servers. Each message
// moves the connection's clock ahead by one message's worth of time (1 /
// perSecond); the clock never falls behind the present. While it runs at
// most `burst` messages ahead, messages are accepted; beyond that they are
// dropped (and still count); beyond `burst + closeAfter` the connection is
// closed. A client that sends one message per user action never comes near.
class FloodControl {
public:
    enum class Verdict { Accept, Drop, Close };

    FloodControl(int burst, double perSecond, int closeAfter);

    // The verdict on one more message from `address` at `nowMs` (any
    // monotonic clock in milliseconds).
    Verdict Admit(const QString& address, qint64 nowMs);
    // The connection is gone.
    void Forget(const QString& address);

private:
    double messageMs_;
    double dropAheadMs_;
    double closeAheadMs_;
    QHash<QString, double> clocks_;  // per address, in ms
};

}  // namespace vinylo::server
