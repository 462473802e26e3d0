#include "platform/ordered_runner.h"

#include <QPointer>
#include <algorithm>

namespace vinylo::platform {

OrderedRunner::OrderedRunner(QObject* parent)
    : OrderedRunner(kDefaultWorkers, kDefaultMaxWaitingJobs, parent) {}

OrderedRunner::OrderedRunner(int workers, size_t maxWaitingJobs, QObject* parent)
    : QObject(parent), maxWaitingJobs_(std::max<size_t>(1, maxWaitingJobs)) {
    pool_.setMaxThreadCount(std::max(1, workers));
}

OrderedRunner::~OrderedRunner() {
    cancel_ = true;
    pool_.clear();
    pool_.waitForDone();
    // Reports already posted to this object go with it.
}

bool OrderedRunner::Start(std::function<void(const std::atomic<bool>&)> work,
                          std::function<void()> deliver) {
    if (jobs_.size() >= maxWaitingJobs_) {
        return false;
    }
    const uint64_t id = nextId_++;
    jobs_.push_back(Job{id, false, std::move(deliver)});
    pool_.start([this, id, work = std::move(work)]() mutable {
        work(cancel_);
        if (cancel_) {
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, id] { OnFinished(id); }, Qt::QueuedConnection);
    });
    return true;
}

void OrderedRunner::OnFinished(uint64_t id) {
    // Ids rise along the queue, so the job is found by its distance from the
    // front.
    if (jobs_.empty() || id < jobs_.front().id) {
        return;
    }
    const size_t index = static_cast<size_t>(id - jobs_.front().id);
    if (index < jobs_.size()) {
        jobs_[index].finished = true;
    }
    DeliverReady();
}

void OrderedRunner::DeliverReady() {
    // An answer that asks for more work ends up here again; the outer loop
    // hands over what is ready, in order.
    if (delivering_) {
        return;
    }
    delivering_ = true;
    const QPointer<OrderedRunner> self(this);
    while (!jobs_.empty() && jobs_.front().finished) {
        std::function<void()> deliver = std::move(jobs_.front().deliver);
        jobs_.pop_front();
        deliver();
        if (!self) {
            return;  // the answer destroyed the runner
        }
    }
    delivering_ = false;
}

}  // namespace vinylo::platform
