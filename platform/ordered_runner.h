#pragma once

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vinylo::platform {

// Runs blocking calls (a web request, a download, a file read) on worker
// threads and hands each answer back on the thread that owns the runner, in
// the order the calls were asked for: an answer waits until every earlier one
// has been handed over, so what a dispatcher builds from them keeps the order
// of the events that asked. An answer never comes inside the call that asked
// for it, also when the work was quick.
//
// Destroying the runner drops what is still pending (those answers never
// come) and returns within about a second: work that is waiting never starts,
// and running work is told by its cancel flag, which it passes on to
// FetchUrl or RunHttpTransfer.
//
// At most maxWaitingJobs calls wait for their answer at a time (running,
// queued, or done and waiting for an earlier one); past that Run refuses.
class OrderedRunner : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultWorkers = 4;
    static constexpr size_t kDefaultMaxWaitingJobs = 128;

    explicit OrderedRunner(QObject* parent = nullptr);
    OrderedRunner(int workers, size_t maxWaitingJobs, QObject* parent = nullptr);
    ~OrderedRunner() override;

    // Runs work(cancel) on a worker thread, then done(result) here, in turn
    // (done() when work returns nothing). False, and nothing runs, when too
    // many calls are waiting. The work must not throw and must not touch
    // objects of this thread; it sees cancel set once the runner goes.
    template <typename Work, typename Done>
    bool Run(Work work, Done done);

    // Calls asked for whose answer has not been handed over yet.
    size_t waitingJobs() const { return jobs_.size(); }
    size_t maxWaitingJobs() const { return maxWaitingJobs_; }

private:
    struct Job {
        uint64_t id = 0;
        bool finished = false;
        std::function<void()> deliver;  // stays on this thread
    };

    bool Start(std::function<void(const std::atomic<bool>&)> work, std::function<void()> deliver);
    void OnFinished(uint64_t id);
    void DeliverReady();

    const size_t maxWaitingJobs_;
    std::atomic<bool> cancel_{false};
    std::deque<Job> jobs_;  // in the order asked, ids rising
    uint64_t nextId_ = 1;
    bool delivering_ = false;
    QThreadPool pool_;
};

template <typename Work, typename Done>
bool OrderedRunner::Run(Work work, Done done) {
    using Result = std::invoke_result_t<Work&, const std::atomic<bool>&>;
    if constexpr (std::is_void_v<Result>) {
        return Start(
            [work = std::move(work)](const std::atomic<bool>& cancel) mutable { work(cancel); },
            [done = std::move(done)]() mutable { done(); });
    } else {
        // Written by the worker before it reports, read here after the report.
        auto result = std::make_shared<std::optional<Result>>();
        return Start(
            [work = std::move(work), result](const std::atomic<bool>& cancel) mutable {
                result->emplace(work(cancel));
            },
            [done = std::move(done), result]() mutable { done(std::move(**result)); });
    }
}

}  // namespace vinylo::platform
