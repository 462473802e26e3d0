#include "platform/unix_signals.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <csignal>

namespace vinylo::platform {
namespace {

constexpr int kDeadlineMs = 20000;

// Two holders in one process (the catalogue's rescan and a program's exit
// could share one): each hears its own signals only, in the order raised.
TEST(UnixSignalsTest, EachHolderHearsItsOwnSignals) {
    UnixSignals first({SIGUSR1});
    QSignalSpy heardFirst(&first, &UnixSignals::received);
    {
        UnixSignals second({SIGUSR2, SIGWINCH});
        QSignalSpy heardSecond(&second, &UnixSignals::received);
        std::raise(SIGUSR1);
        std::raise(SIGWINCH);
        std::raise(SIGUSR2);
        std::raise(SIGUSR1);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return heardFirst.count() == 2 && heardSecond.count() == 2; }, kDeadlineMs));
        EXPECT_EQ(heardFirst[0][0].toInt(), SIGUSR1);
        EXPECT_EQ(heardFirst[1][0].toInt(), SIGUSR1);
        EXPECT_EQ(heardSecond[0][0].toInt(), SIGWINCH);
        EXPECT_EQ(heardSecond[1][0].toInt(), SIGUSR2);
    }
    // A later holder of a signal that was let go hears it.
    UnixSignals third({SIGUSR2});
    QSignalSpy heardThird(&third, &UnixSignals::received);
    std::raise(SIGUSR2);
    std::raise(SIGUSR1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heardThird.count() == 1 && heardFirst.count() == 3; },
                                kDeadlineMs));
    EXPECT_EQ(heardThird[0][0].toInt(), SIGUSR2);
}

}  // namespace
}  // namespace vinylo::platform
