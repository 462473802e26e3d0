/*
 * Runs submitted jobs on a fixed set of threads, serving peers in turn. turns_ lists each peer
 * with waiting jobs once. A worker takes one job from the front peer and puts that peer back at
 * the end if it has more. Submitting A1, A2, A3 and then B1 runs A1, B1, A2, A3.
 */
#include "catalog/work_pool.h"

namespace vinylo::catalog {

WorkPool::WorkPool(size_t threads) {
    for (size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

WorkPool::~WorkPool() {
    Stop();
}

void WorkPool::Submit(const std::string& peer, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        std::deque<std::function<void()>>& jobs = byPeer_[peer];
        if (jobs.empty())
            turns_.push_back(peer);
        jobs.push_back(std::move(job));
        ++waiting_;
    }
    wake_.notify_one();
}

void WorkPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        // A second Stop, including the one from the destructor, returns early once the threads are
        // joined.
        if (stopping_ && threads_.empty())
            return;
        stopping_ = true;
        byPeer_.clear();
        turns_.clear();
        waiting_ = 0;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

void WorkPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !turns_.empty(); });
            if (stopping_)
                return;
            const std::string peer = std::move(turns_.front());
            turns_.pop_front();
            auto found = byPeer_.find(peer);
            job = std::move(found->second.front());
            found->second.pop_front();
            if (found->second.empty())
                byPeer_.erase(found);
            else
                turns_.push_back(peer);
            --waiting_;
        }
        // The job runs outside the lock, so Submit and the other workers are not blocked while it
        // runs.
        job();
    }
}

}  // namespace vinylo::catalog
