#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vinylo::catalog {

// SIGHUP as a Qt signal on the thread that made this object: the signal
// handler only writes a byte to a pipe, the event loop does the rest.
// One per process.
class HangupSignal : public QObject {
    Q_OBJECT
public:
    explicit HangupSignal(QObject* parent = nullptr);
    ~HangupSignal() override;

signals:
    void received();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vinylo::catalog
