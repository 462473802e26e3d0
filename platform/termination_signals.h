#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vinylo::platform {

// SIGTERM, SIGINT and SIGHUP (a session or a script ending the program, a
// Ctrl+C) as a Qt signal on the thread that made this object, so the program
// leaves through its own exit path and saves what it keeps. The signal
// handler only writes a byte to a pipe; the event loop does the rest. One
// per process; the default handling comes back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vinylo::platform
