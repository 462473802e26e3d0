#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

namespace vinylo::jukebox {

// A scripted session as a list of steps, each begun when the one before is
// done, all from the event loop: a step's start runs once, then its check
// is asked every few milliseconds until it holds. The whole script has one
// deadline; a step that is still waiting then is named and the script
// fails. Progress goes to stdout, each line with the time since the start.
class DemoScript : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCheckInterval{25};

    struct Step {
        QString awaited{};               // what the step waits for, as a reader reads it
        std::function<void()> start{};   // may be empty
        std::function<bool()> done{};    // may be empty: done once started
        std::function<void()> report{};  // says what was seen; may be empty
    };

    explicit DemoScript(std::chrono::milliseconds deadline, QObject* parent = nullptr);

    void Add(Step step);
    // Begins the first step; `finished` comes when the last is done, or at a
    // failure.
    void Run();
    // Ends the script now as failed, saying why (a program it needs ended).
    void Fail(const QString& why);
    // Prints a line to stdout with the time since Run().
    void Say(const QString& line) const;
    double elapsedSeconds() const;

signals:
    void finished(bool ok);

private:
    void Check();
    void Begin(std::size_t index);
    void Finish(bool ok);

    std::chrono::milliseconds deadline_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    QTimer ticker_;
    QElapsedTimer clock_;
    bool over_ = false;
};

}  // namespace vinylo::jukebox
