/*
 * Runs a list of steps one after another from the event loop, with one deadline for the whole
 * script. Run() starts the clock and a 25 ms ticker and queues Begin(0). Begin() runs a step's
 * start and checks it at once; Check(), on every tick, reports a finished step and queues the next
 * one. Any end of the script goes through Finish(), which sets over_ so that later ticks, Begins
 * and Fails do nothing.
 */
#include "tools/jukebox/demo_script.h"

#include <cstdio>

namespace vinylo::jukebox {

DemoScript::DemoScript(std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), deadline_(deadline) {
    ticker_.setInterval(kCheckInterval);
    connect(&ticker_, &QTimer::timeout, this, &DemoScript::Check);
}

void DemoScript::Add(Step step) {
    steps_.push_back(std::move(step));
}

void DemoScript::Run() {
    clock_.start();
    ticker_.start();
    // From the event loop, so `finished` never comes inside Run().
    QTimer::singleShot(0, this, [this] { Begin(0); });
}

void DemoScript::Begin(std::size_t index) {
    if (over_)
        return;
    // An index past the last step means every step is done, so the script finishes with success.
    current_ = index;
    if (current_ >= steps_.size()) {
        Finish(true);
        return;
    }
    if (steps_[current_].start)
        steps_[current_].start();
    // Checking at once lets a step with no done, or one already satisfied, go on without waiting
    // for the next tick.
    Check();
}

void DemoScript::Check() {
    if (over_ || current_ >= steps_.size())
        return;
    const Step& step = steps_[current_];
    // A step without done counts as done as soon as it has started.
    if (!step.done || step.done()) {
        if (step.report)
            step.report();
        // The next step begins from the event loop: a step's start may send
        // what the previous check just saw arrive.
        const std::size_t next = current_ + 1;
        // current_ is moved past the end so that ticks arriving before Begin(next) run return
        // early, and the report is not run a second time.
        current_ = steps_.size();
        QTimer::singleShot(0, this, [this, next] { Begin(next); });
        return;
    }
    // The deadline counts from Run(), not from this step. For example, with a 60000 ms deadline
    // the failure reads "gave up after 60 s waiting for:" followed by the step's awaited text.
    if (clock_.elapsed() > deadline_.count())
        Fail(QStringLiteral("gave up after %1 s waiting for: %2")
                 .arg(deadline_.count() / 1000)
                 .arg(step.awaited));
}

void DemoScript::Fail(const QString& why) {
    // Only the first failure is printed; the script has already ended after that.
    if (over_)
        return;
    Say(QStringLiteral("FAILED: ") + why);
    Finish(false);
}

void DemoScript::Finish(bool ok) {
    // over_ is set before finished is emitted, so anything a listener does in return, such as
    // stopping programs that then report their exit, finds the script already over.
    over_ = true;
    ticker_.stop();
    emit finished(ok);
}

void DemoScript::Say(const QString& line) const {
    const double seconds = clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0;
    std::printf("[%5.1fs] %s\n", seconds, line.toUtf8().constData());
    std::fflush(stdout);
}

double DemoScript::elapsedSeconds() const {
    return clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0;
}

}  // namespace vinylo::jukebox
