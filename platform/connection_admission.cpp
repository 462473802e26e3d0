/*
 * Decides whether each new connection, keyed by its "IP:port" text, may stay. Admit checks the
 * connect rate, then the count for its IP, then the total, and records what it counted in `held_`
 * and `perAddress_`. Release undoes exactly that record. The rate is a token bucket per IP,
 * refilled from the elapsed clock whenever that IP tries again.
 */
#include "platform/connection_admission.h"

#include <algorithm>

namespace vinylo::platform {
namespace {

// Connect buckets kept at most; full ones are forgotten first.
constexpr qsizetype kMaxConnectBuckets = 4096;

}  // namespace

QString IpOfAddress(const QString& address) {
    return address.section(QLatin1Char(':'), 0, 0);
}

QString IpText(const QHostAddress& ip) {
    bool isIpv4 = false;
    const quint32 ipv4 = ip.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : ip.toString();
}

QString AddressText(const QHostAddress& ip, quint16 port) {
    return IpText(ip) + QLatin1Char(':') + QString::number(port);
}

ConnectionAdmission::ConnectionAdmission(const ConnectionLimits& limits) : limits_(limits) {
    clock_.start();
}

bool ConnectionAdmission::InUse(const QString& address) const {
    return held_.contains(address);
}

std::optional<ConnectionRefusal> ConnectionAdmission::Admit(const QString& address, bool loopback) {
    const bool perAddress = !loopback || limits_.limitLoopback;
    const QString ip = IpOfAddress(address);
    // The token is taken before any other check, so refused attempts spend tokens as well.
    if (perAddress && !TakeConnectToken(ip))
        return ConnectionRefusal::TooFast;
    if (perAddress && perAddress_.value(ip) >= limits_.maxPerAddress)
        return ConnectionRefusal::TooManyFromAddress;
    if (held_.size() >= limits_.maxConnections)
        return ConnectionRefusal::TooManyConnections;
    // An empty IP marks a connection that was not counted per address, so Release leaves
    // `perAddress_` alone for it.
    held_.insert(address, perAddress ? ip : QString());
    if (perAddress)
        ++perAddress_[ip];
    return std::nullopt;
}

void ConnectionAdmission::Release(const QString& address) {
    const auto it = held_.find(address);
    if (it == held_.end())
        return;
    if (!it->isEmpty() && --perAddress_[*it] <= 0)
        perAddress_.remove(*it);
    held_.erase(it);
}

bool ConnectionAdmission::TakeConnectToken(const QString& ip) {
    const qint64 now = clock_.elapsed();
    // At least one token, so a connectBurst of 0 still lets one attempt through.
    const double burst = std::max(1, limits_.connectBurst);
    auto refilled = [&](const ConnectBucket& bucket) {
        const double seconds = static_cast<double>(now - bucket.refilledMs) / 1000.0;
        // Burst 5, one per second, 0.4 tokens two seconds ago: min(5, 2.4) = 2.4, and one taken
        // leaves 1.4.
        return std::min(burst, bucket.tokens + seconds * limits_.connectsPerSecond);
    };
    // Full buckets are dropped only when the table is full and a new IP comes; a full bucket is
    // what a new IP gets anyway.
    if (connectBuckets_.size() >= kMaxConnectBuckets && !connectBuckets_.contains(ip)) {
        // A full bucket says nothing a new one would not.
        connectBuckets_.removeIf(
            [&](const auto& entry) { return refilled(entry.value()) >= burst; });
    }
    auto it = connectBuckets_.find(ip);
    if (it == connectBuckets_.end())
        it = connectBuckets_.insert(ip, ConnectBucket{burst, now});
    it->tokens = refilled(*it);
    it->refilledMs = now;
    if (it->tokens < 1.0)
        return false;
    it->tokens -= 1.0;
    return true;
}

}  // namespace vinylo::platform
