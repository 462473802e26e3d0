#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vinylo::platform {

// Unix signals as a Qt signal on the thread that made this object: the
// signal handler only writes the signal's number to a pipe, the event loop
// does the rest. A program leaves through its own exit path on SIGTERM or
// SIGINT and saves what it keeps; the catalogue rescans on SIGHUP. Each
// signal belongs to one object at a time; its default handling comes back
// when that object goes.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(std::initializer_list<int> numbers, QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void received(int signal);

private:
    std::vector<int> signals_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vinylo::platform
