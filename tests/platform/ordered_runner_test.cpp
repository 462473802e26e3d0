/*
 * Exercises OrderedRunner from outside: each job's work runs on a worker thread with a cancel
 * flag, and its answer is delivered later through the Qt event loop, in the order Run was called.
 * A Gate holds a worker in place so the tests can make later jobs finish first. QTest::qWaitFor
 * pumps events until answers arrive. The tests check ordering, the bound on waiting jobs,
 * cancellation when the runner is destroyed, and re-entrant use of the runner from inside an
 * answer.
 */
#include "platform/ordered_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fetch_url.h"
#include "tests/support/loopback_http_server.h"

namespace vinylo::platform {
namespace {

using vinylo::testing::HttpRequest;
using vinylo::testing::HttpResponse;
using vinylo::testing::LoopbackHttpServer;

// Upper limit for each qWaitFor; every wait returns as soon as its condition holds, so this only
// matters on a slow machine.
constexpr int kDeadlineMs = 20000;

// Work that holds its worker until the test lets it go.
class Gate {
public:
    void Open() { open_ = true; }
    // Polls every 1 ms until Open or cancel. It returns false whenever cancel is set, even if the
    // gate was also opened, so a destroyed runner frees a held worker.
    bool Wait(const std::atomic<bool>& cancel) const {
        while (!open_ && !cancel) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !cancel;
    }

private:
    // Atomic because Open runs on the test thread while Wait reads the flag on a worker.
    std::atomic<bool> open_{false};
};

TEST(OrderedRunnerTest, AnswersComeInTheOrderAskedAndNeverInsideTheCall) {
    OrderedRunner runner;
    Gate first;
    std::atomic<int> finishedWork{0};
    std::vector<int> answers;
    // Job 1 blocks on the gate while jobs 2 and 3 finish, which needs the default runner to have
    // more than one worker. The runner must still hold their answers back until job 1's answer has
    // been delivered.
    ASSERT_TRUE(runner.Run(
        [&](const std::atomic<bool>& cancel) {
            first.Wait(cancel);
            return 1;
        },
        [&](int n) { answers.push_back(n); }));
    for (int n : {2, 3}) {
        ASSERT_TRUE(runner.Run(
            [&, n](const std::atomic<bool>&) {
                ++finishedWork;
                return n;
            },
            [&](int value) { answers.push_back(value); }));
    }
    // A work function returning void pairs with an answer that takes no argument.
    ASSERT_TRUE(runner.Run([](const std::atomic<bool>&) {}, [&] { answers.push_back(4); }));
    // Run never calls an answer itself; answers only come from the event loop.
    EXPECT_TRUE(answers.empty());
    // The later calls are done (their reports queue up ahead of the first's).
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedWork == 2; }, kDeadlineMs));
    first.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 4; }, kDeadlineMs));
    EXPECT_EQ(answers, (std::vector<int>{1, 2, 3, 4}));
    // Once every answer has been delivered, no job still counts as waiting.
    EXPECT_EQ(runner.waitingJobs(), 0u);
}

TEST(OrderedRunnerTest, RefusesPastItsBoundAndTakesMoreOnceAnswered) {
    // One worker and room for two waiting jobs: the two held jobs fill the bound (one running, one
    // queued). The third Run is therefore refused, and its work is never run.
    OrderedRunner runner(/*workers=*/1, /*maxWaitingJobs=*/2);
    Gate gate;
    std::vector<std::string> answers;
    const auto held = [&](const std::atomic<bool>& cancel) {
        gate.Wait(cancel);
        return std::string("held");
    };
    const auto record = [&](std::string s) { answers.push_back(std::move(s)); };
    ASSERT_TRUE(runner.Run(held, record));
    ASSERT_TRUE(runner.Run(held, record));
    bool refusedRan = false;
    EXPECT_FALSE(runner.Run(
        [&](const std::atomic<bool>&) {
            refusedRan = true;
            return std::string("refused");
        },
        record));
    gate.Open();
    // Both answers delivered frees both slots, so the next Run is accepted again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, kDeadlineMs));
    EXPECT_FALSE(refusedRan);
    EXPECT_TRUE(runner.Run([](const std::atomic<bool>&) { return std::string("again"); }, record));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, kDeadlineMs));
    EXPECT_EQ(answers, (std::vector<std::string>{"held", "held", "again"}));
}

TEST(OrderedRunnerTest, DestroyingCancelsADownloadAndDropsEveryAnswer) {
    LoopbackHttpServer server([](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    bool answered = false;
    std::atomic<bool> queuedWorkRan{false};
    {
        // A single worker: the download occupies it and the second job waits behind it. Leaving
        // this scope destroys the runner, which must set cancel so that FetchUrl returns. Neither
        // answer may be delivered, and the queued work must never start.
        OrderedRunner runner(/*workers=*/1, OrderedRunner::kDefaultMaxWaitingJobs);
        ASSERT_TRUE(runner.Run(
            [&](const std::atomic<bool>& cancel) {
                return FetchUrl(server.Url("/silent"), kImageFetchLimits, &cancel);
            },
            [&](QByteArray) { answered = true; }));
        ASSERT_TRUE(runner.Run([&](const std::atomic<bool>&) { queuedWorkRan = true; },
                               [&] { answered = true; }));
        // Waits until the request has reached the server, so destruction happens while the
        // download is in flight.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() == 1; }, kDeadlineMs));
    }
    // Anything a worker had posted went with the runner; drain what is left.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(queuedWorkRan);
}

TEST(OrderedRunnerTest, AnAnswerMayAskForMoreOrDestroyTheRunner) {
    auto runner = std::make_unique<OrderedRunner>();
    // value(n) builds a work function that ignores cancel and returns n.
    const auto value = [](int n) { return [n](const std::atomic<bool>&) { return n; }; };
    std::vector<int> answers;
    // The answer for 1 queues job 3 from inside its callback; job 2 was already queued, so the
    // order is 1, 2, 3. The answer for 3 destroys the runner from inside its own callback, and the
    // wait below sees runner become null.
    ASSERT_TRUE(runner->Run(value(1), [&](int n) {
        answers.push_back(n);
        runner->Run(value(3), [&](int m) {
            answers.push_back(m);
            runner.reset();
        });
    }));
    ASSERT_TRUE(runner->Run(value(2), [&](int n) { answers.push_back(n); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner == nullptr; }, kDeadlineMs));
    EXPECT_EQ(answers, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace vinylo::platform
