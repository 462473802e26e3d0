/*
 * Runs a child process and collects its merged stdout and stderr as lines. Bytes are gathered in
 * partial_ by ReadOutput() as they arrive; each complete line, or each kMaxLineChars piece of an
 * overlong one, goes through AddLine(), which stores it in a bounded list and emits lineRead. When
 * the process finishes, the last unterminated bytes are flushed as a line before exitReport_ is
 * set and exited is emitted. A failure to start sets the report and emits exited from
 * errorOccurred.
 */
#include "tools/jukebox/child_program.h"

#include <sys/prctl.h>

#include <csignal>

namespace vinylo::jukebox {

ChildProgram::ChildProgram(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    // With the channels merged, stderr output arrives through readyReadStandardOutput too, so both
    // streams go through the same line reader.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Should we die without stopping it, the system stops it for us.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(&process_, &QProcess::readyReadStandardOutput, this, &ChildProgram::ReadOutput);
    // Output still buffered is read and flushed before exited is emitted, so a listener of exited
    // already sees the child's last lines.
    connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        ReadOutput();
        if (!partial_.isEmpty())
            AddLine(QString::fromUtf8(std::exchange(partial_, {})));
        // For example, a child named "server" that returns 3 is reported as "server ended with
        // exit code 3".
        exitReport_ = status == QProcess::CrashExit
                          ? QStringLiteral("%1 was ended by a signal").arg(name_)
                          : QStringLiteral("%1 ended with exit code %2").arg(name_).arg(code);
        emit exited();
    });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only FailedToStart is handled here: when a process never started, QProcess does not emit
        // finished, so exited must come from this handler instead.
        if (error != QProcess::FailedToStart)
            return;
        exitReport_ = QStringLiteral("%1 could not start: %2").arg(name_, process_.errorString());
        emit exited();
    });
}

ChildProgram::~ChildProgram() {
    Stop();
}

void ChildProgram::Start(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    process_.setProcessEnvironment(environment);
    process_.start(program, arguments);
}

void ChildProgram::Stop(std::chrono::milliseconds grace) {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // QProcess takes the timeout as an int of milliseconds; the default grace is 5000.
    if (!process_.waitForFinished(static_cast<int>(grace.count()))) {
        process_.kill();
        // After kill() it waits again with QProcess's default timeout.
        process_.waitForFinished();
    }
}

std::optional<QRegularExpressionMatch> ChildProgram::FindLine(
    const QRegularExpression& pattern) const {
    for (const QString& line : lines_) {
        QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match;
    }
    return std::nullopt;
}

void ChildProgram::ReadOutput() {
    partial_ += process_.readAllStandardOutput();
    qsizetype end;
    // For example, with partial_ holding "ab\r\ncd", "ab\r" is passed on and AddLine drops the
    // '\r'; "cd" stays until its newline or the end of the process.
    while ((end = partial_.indexOf('\n')) >= 0) {
        AddLine(QString::fromUtf8(partial_.left(end)));
        partial_.remove(0, end + 1);
    }
    // A line that never ends is taken in pieces.
    while (partial_.size() > kMaxLineChars) {
        AddLine(QString::fromUtf8(partial_.left(kMaxLineChars)));
        partial_.remove(0, kMaxLineChars);
    }
}

void ChildProgram::AddLine(QString line) {
    // Lines that end in CRLF lose the carriage return.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    line.truncate(kMaxLineChars);
    // Once kMaxLines are held, each new line pushes out the oldest, so FindLine and lines() only
    // ever see the most recent 20000.
    if (lines_.size() >= kMaxLines)
        lines_.removeFirst();
    lines_ << line;
    emit lineRead(line);
}

}  // namespace vinylo::jukebox
