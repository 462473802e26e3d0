#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vinylo::catalog {

// A fixed set of threads that run jobs, taking turns between the addresses
// the jobs came from: an address with many jobs waiting gets one job in before
// each other address with any waiting gets one, so one busy guest cannot push
// the others to the back. Safe on any thread.
class WorkPool {
public:
    explicit WorkPool(size_t threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    void Submit(const std::string& peer, std::function<void()> job);
    size_t waiting() const { return waiting_; }

    // Drops the jobs still waiting and waits for the running ones.
    void Stop();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::deque<std::function<void()>>> byPeer_;
    std::deque<std::string> turns_;  // peers with waiting jobs, next first
    std::atomic<size_t> waiting_{0};
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vinylo::catalog
