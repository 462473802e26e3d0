#pragma once

#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace vinylo::jukebox {

// One of our programs run as a child process, its output (stdout and stderr
// together) read line by line as it comes. The child is stopped when this
// goes (SIGTERM, then SIGKILL after a grace time), and the system ends it
// too should this process die first, so nothing is ever left running.
class ChildProgram : public QObject {
    Q_OBJECT

public:
    // Lines kept, and the length a line is cut to: the output is bounded
    // however much a child says.
    static constexpr qsizetype kMaxLines = 20000;
    static constexpr qsizetype kMaxLineChars = 4096;
    static constexpr std::chrono::milliseconds kStopGrace{5000};

    // `name` stands before the child's lines where they are shown.
    explicit ChildProgram(QString name, QObject* parent = nullptr);
    ~ChildProgram() override;

    void Start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // SIGTERM, and SIGKILL when it has not ended after `grace`. Blocks until
    // the child is gone; nothing when it is not running.
    void Stop(std::chrono::milliseconds grace = kStopGrace);

    const QString& name() const { return name_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }
    // Every line so far (the oldest go past kMaxLines).
    const QStringList& lines() const { return lines_; }
    // The first line so far that `pattern` matches, as matched.
    std::optional<QRegularExpressionMatch> FindLine(const QRegularExpression& pattern) const;
    // Why it could not start, or how it ended; empty while it runs.
    const QString& exitReport() const { return exitReport_; }

signals:
    void lineRead(const QString& line);
    void exited();

private:
    void ReadOutput();
    void AddLine(QString line);

    QString name_;
    QProcess process_;
    QByteArray partial_;  // the start of a line not yet ended
    QStringList lines_;
    QString exitReport_;
};

}  // namespace vinylo::jukebox
