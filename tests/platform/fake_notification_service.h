#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace vinylo::testing {

// A desktop notification service (org.freedesktop.Notifications) on a test's
// private bus that writes down every call. Start and Stop come and go like a
// real service, each start on a fresh connection (a restarted service has a
// new owner).
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString method;  // "Notify" or "CloseNotification"
        uint id = 0;     // Notify: the id given back; CloseNotification: the id closed
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        int urgency = -1;
        int expireTimeout = 0;
    };

    FakeNotificationService(QString busAddress, QStringList capabilities);
    ~FakeNotificationService() override;

    bool Start();
    void Stop();

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Call> CallsOf(const QString& method) const;
    // The user closes notice `id`.
    void Dismiss(uint id);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);

signals:
    void NotificationClosed(uint id, uint reason);

private:
    QString busAddress_;
    QStringList capabilities_;
    QString connectionName_;
    int starts_ = 0;
    uint nextId_ = 0;
    std::vector<Call> calls_;
};

}  // namespace vinylo::testing
