#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "tools/jukebox/child_program.h"
#include "tools/jukebox/demo_script.h"

namespace vinylo::client {
class ClientInstance;
struct ChatEntry;
}  // namespace vinylo::client

namespace vinylo::jukebox {

// The whole jukebox in one scripted session on this machine: the real
// vinylo_catalog and vinylo_server programs (free ports, the server playing
// silently) and two clients in this process, driven through their controls.
// 小明 searches by pinyin initials and requests two songs; Alice chats, shares
// an emoticon and cuts the first song. Each side's view is printed as it
// goes and at the end; `finished(0)` only when everything arrived.
class JukeboxDemo : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString catalogProgram;
        QString serverProgram;
        // The music folder; empty: a sample library made for this run.
        QString library;
        // A PNG of both client windows at the end; empty: none.
        QString screenshot;
        std::chrono::milliseconds deadline{55000};
    };

    explicit JukeboxDemo(Options options, QObject* parent = nullptr);
    ~JukeboxDemo() override;

    // `finished` follows, from the event loop.
    void Run();

signals:
    void finished(int exitCode);

private:
    using ItemTest = std::function<bool(const client::ChatEntry&)>;

    void AddProgramSteps();
    void AddChatSteps();
    void AddSongSteps();
    void AddScreenshotStep();
    void AddFinalReport();

    std::unique_ptr<client::ClientInstance> MakeClient(const QString& nickname) const;
    void Search(client::ClientInstance& client, const QString& words);
    bool Answered(int before) const { return answers_ > before; }
    // The results row with this title, or -1.
    int ResultRow(const QString& title) const;
    void RequestResult(const QString& title);
    // Both clients' views hold an item that passes `test`.
    bool BothShow(const ItemTest& test) const;
    // No picture in either view is still on its way.
    bool PicturesSettled() const;
    void ReportSearch(const QString& words) const;
    // Prints what each client's view shows since it was last printed.
    void SayNewItems();
    // The last server line that starts with `prefix`.
    QString LastServerLine(const QString& prefix) const;
    bool ServerSaid(const QString& line) const;
    // The window as the screen shows it (offscreen: as it paints itself).
    static QImage Grab(QWidget& window);
    void SaveScreenshot();

    Options options_;
    QTemporaryDir work_;
    DemoScript script_;
    ChildProgram catalog_;
    ChildProgram server_;
    std::unique_ptr<client::ClientInstance> ming_;
    std::unique_ptr<client::ClientInstance> alice_;
    QString catalogBase_;
    quint16 serverPort_ = 0;
    int answers_ = 0;  // search answers 小明 has had
    size_t usersBefore_ = 0;
    int answersBefore_ = 0;
    int mingShown_ = 0;  // items of each view printed so far
    int aliceShown_ = 0;
    QString secondSongUrl_;
    std::vector<QImage> panels_;  // the screenshot's window grabs
};

}  // namespace vinylo::jukebox
