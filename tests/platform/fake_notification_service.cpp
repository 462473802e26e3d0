/*
 * Acts as a notification server on a D-Bus connection to the given bus address. Start opens a
 * connection under a new name, exports this object's slots and signals at
 * /org/freedesktop/Notifications and claims the service name; Stop drops that connection, and the
 * destructor calls Stop. Notify and CloseNotification add Call records that tests read through
 * calls and CallsOf, and NotificationClosed is emitted with reason 3 from CloseNotification and 2
 * from Dismiss.
 */
#include "tests/platform/fake_notification_service.h"

namespace vinylo::testing {
namespace {

const QString& Service() {
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

}  // namespace

FakeNotificationService::FakeNotificationService(QString busAddress, QStringList capabilities)
    : busAddress_(std::move(busAddress)), capabilities_(std::move(capabilities)) {}

FakeNotificationService::~FakeNotificationService() {
    Stop();
}

bool FakeNotificationService::Start() {
    Stop();
    // A new name on every start, because Qt hands back an existing connection of the same name;
    // starts_ 1, 2, 3 give fake-notifications-1, -2, -3.
    connectionName_ = QStringLiteral("fake-notifications-%1").arg(++starts_);
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, connectionName_);
    // False if the connection, the object export or the name claim fails, stopping at the first
    // failure.
    return bus.isConnected() &&
           bus.registerObject(
               QStringLiteral("/org/freedesktop/Notifications"), this,
               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus.registerService(Service());
}

void FakeNotificationService::Stop() {
    if (connectionName_.isEmpty()) {
        return;
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    connectionName_.clear();
}

std::vector<FakeNotificationService::Call> FakeNotificationService::CallsOf(
    const QString& method) const {
    std::vector<Call> found;
    for (const Call& call : calls_) {
        if (call.method == method) {
            found.push_back(call);
        }
    }
    return found;
}

void FakeNotificationService::Dismiss(uint id) {
    emit NotificationClosed(id, 2);
}

QStringList FakeNotificationService::GetCapabilities() {
    return capabilities_;
}

uint FakeNotificationService::Notify(const QString& /*appName*/, uint replacesId,
                                     const QString& appIcon, const QString& summary,
                                     const QString& body, const QStringList& /*actions*/,
                                     const QVariantMap& hints, int expireTimeout) {
    // A nonzero replacesId comes back as it is; otherwise ids count up from 1, so a first Notify
    // returns 1 and a later replacement of 1 returns 1 again.
    const uint id = replacesId != 0 ? replacesId : ++nextId_;
    // Urgency is -1 when the hints carry no urgency entry.
    calls_.push_back(Call{QStringLiteral("Notify"), id, replacesId, appIcon, summary, body,
                          hints.contains(QStringLiteral("urgency"))
                              ? hints.value(QStringLiteral("urgency")).toInt()
                              : -1,
                          expireTimeout});
    return id;
}

void FakeNotificationService::CloseNotification(uint id) {
    calls_.push_back(Call{QStringLiteral("CloseNotification"), id, 0, {}, {}, {}, -1, 0});
    emit NotificationClosed(id, 3);
}

}  // namespace vinylo::testing
