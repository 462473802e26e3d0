// The real programs on a real X screen (Xvfb), as a person sees them: the
// pixels of the whole screen, taken from the X server after the windows were
// clicked. Without a compositing manager a translucent window is drawn with
// black where it is transparent, so a shadow window over its target would
// blacken it; with one (xcompmgr, when installed) the ring is drawn around
// each window and nowhere else. Skipped where Xvfb, xdotool or ImageMagick's
// import is not installed.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

#include "client/client_models.h"
#include "client/client_window.h"
#include "server/server_window.h"
#include "tests/support/virtual_display.h"

namespace vinylo {
namespace {

constexpr int kDeadlineMs = 20000;
// The emoticon picker's size and its place below the client's top-left.
constexpr QSize kPickerSize(296, 186);
constexpr QPoint kPickerOffset(98, 187);

// Whether a compositing manager runs on `display`: it owns the selection
// _NET_WM_CM_S<screen>.
bool CompositorRuns(const QString& display) {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr);
    bool owned = false;
    if (atom) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_NONE;
        free(owner);
        free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

// Where a control's centre lies in the client's window: the window has a
// fixed size and every control its designed place.
QPoint ClientControlCentre(const char16_t* name) {
    client::ClientModels models;
    client::ClientWindow window(models, false);
    const auto* widget = window.findChild<QWidget*>(QString::fromUtf16(name));
    EXPECT_NE(widget, nullptr);
    return widget ? widget->mapTo(&window, widget->rect().center()) : QPoint();
}

// The share of the pixels of `area` that are lit (not near black).
double LitShare(const QImage& screen, QRect area) {
    area &= screen.rect();
    if (area.isEmpty())
        return 0;
    qint64 lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) > 24)
                ++lit;
        }
    }
    return static_cast<double>(lit) / (static_cast<double>(area.width()) * area.height());
}

// How far the one-pixel band just outside `area` (the innermost line of a
// ring, where one is drawn) differs at most from the empty screen's colour.
int BandDifference(const QImage& screen, QRect area) {
    const QColor empty = screen.pixelColor(2, screen.height() - 3);
    int most = 0;
    const QRect band = area.adjusted(-1, -1, 1, 1);
    auto look = [&](int x, int y) {
        const QColor c = screen.pixelColor(x, y);
        most = std::max({most, std::abs(c.red() - empty.red()), std::abs(c.green() - empty.green()),
                         std::abs(c.blue() - empty.blue())});
    };
    for (int x = band.left() + 4; x <= band.right() - 4; ++x) {
        look(x, band.top());
        look(x, band.bottom());
    }
    for (int y = band.top() + 4; y <= band.bottom() - 4; ++y) {
        look(band.left(), y);
        look(band.right(), y);
    }
    return most;
}

class ScreenPixelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        import_ = QStandardPaths::findExecutable(QStringLiteral("import"));
        if (!testing::VirtualDisplay::Available() || import_.isEmpty())
            GTEST_SKIP() << "needs Xvfb, xdotool and import (tools/install-deps.sh installs them)";
        ASSERT_TRUE(dir_.isValid());
        // A plain root window, wide enough for both programs side by side.
        ASSERT_TRUE(display_.Start(QStringLiteral("1600x900x24"), {QStringLiteral("-wr")}))
            << "Xvfb did not start";
        environment_ = display_.Environment(dir_.filePath(QStringLiteral("xdg")));
    }

    void TearDown() override {
        // Newest first; the display goes after them.
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
            QProcess& process = **it;
            if (process.state() != QProcess::NotRunning) {
                process.terminate();
                if (!process.waitForFinished(kDeadlineMs)) {
                    process.kill();
                    process.waitForFinished(kDeadlineMs);
                }
            }
        }
    }

    QProcess& Start(const QString& program, const QStringList& arguments) {
        processes_.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes_.back();
        process.setProcessEnvironment(environment_);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(kDeadlineMs)) << program.toStdString();
        return process;
    }

    QString Run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
        QProcess tool;
        tool.setProcessEnvironment(environment_);
        tool.start(program, arguments);
        if (!tool.waitForFinished(kDeadlineMs)) {
            tool.kill();
            tool.waitForFinished(kDeadlineMs);
            return {};
        }
        const QByteArray bytes = tool.readAllStandardOutput();
        if (out)
            *out = bytes;
        return QString::fromUtf8(bytes).trimmed();
    }
    QString XdoTool(const QStringList& arguments) { return display_.XdoTool(arguments); }

    // The visible windows of a process, with their places on the screen.
    std::vector<std::pair<QString, QRect>> WindowsOf(const QProcess& process) {
        std::vector<std::pair<QString, QRect>> windows;
        const QString ids = XdoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), QString::number(process.processId()),
                                     QStringLiteral("--name"), QStringLiteral(".*")});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QRect rect;
            const QString shell =
                XdoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            for (const QString& line : shell.split(QLatin1Char('\n'))) {
                const int value = line.section(QLatin1Char('='), 1).toInt();
                if (line.startsWith(QLatin1String("X=")))
                    rect.moveLeft(value);
                else if (line.startsWith(QLatin1String("Y=")))
                    rect.moveTop(value);
                else if (line.startsWith(QLatin1String("WIDTH=")))
                    rect.setWidth(value);
                else if (line.startsWith(QLatin1String("HEIGHT=")))
                    rect.setHeight(value);
            }
            windows.emplace_back(id, rect);
        }
        return windows;
    }

    // The window of `process` with exactly `size`; waits for it to show.
    std::pair<QString, QRect> WindowOfSize(const QProcess& process, QSize size) {
        std::pair<QString, QRect> found;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& window : WindowsOf(process)) {
                    if (window.second.size() == size)
                        found = window;
                }
                return !found.first.isEmpty();
            },
            kDeadlineMs))
            << "no window of " << size.width() << " x " << size.height();
        return found;
    }

    QRect MoveTo(const std::pair<QString, QRect>& window, QPoint to) {
        XdoTool({QStringLiteral("windowmove"), window.first, QString::number(to.x()),
                 QString::number(to.y())});
        return QRect(to, window.second.size());
    }

    void Click(const QString& window, QPoint at) { display_.Click(window, at); }

    // The whole screen as the X server has it. Taken after the windows had
    // time to paint what the clicks changed.
    QImage Screen() {
        QTest::qWait(1500);
        QByteArray png;
        Run(import_, {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")},
            &png);
        QImage image = QImage::fromData(png, "PNG");
        EXPECT_FALSE(image.isNull()) << "import gave no picture";
        if (const QByteArray keep = qgetenv("VINYLO_SCREEN_PNG"); !keep.isEmpty())
            image.save(QString::fromLocal8Bit(keep));
        return image;
    }

    // Both programs, clicked, and the client's emoticon picker open.
    struct Shown {
        QRect server;
        QRect client;
        QRect picker;
    };
    // Each of them has its pixels lit, as it paints itself.
    static void ExpectLit(const QImage& screen, const Shown& shown) {
        for (const auto& [name, area] :
             {std::pair{"server", shown.server}, std::pair{"client", shown.client},
              std::pair{"picker", shown.picker}}) {
            EXPECT_GT(LitShare(screen, area), 0.8) << name;
        }
    }
    Shown StartAndClickBoth() {
        QProcess& server = Start(QStringLiteral(VINYLO_SERVER_BINARY),
                                 {QStringLiteral("--port"), QStringLiteral("0"),
                                  QStringLiteral("--audio-output"), QStringLiteral("null")});
        const auto serverWindow = WindowOfSize(server, server::ServerWindow::kSize);
        QProcess& client = Start(QStringLiteral(VINYLO_CLIENT_BINARY),
                                 {QStringLiteral("--config-dir"), dir_.path()});
        const auto clientWindow = WindowOfSize(client, client::ClientWindow::kSize);
        // Apart, each on the empty screen, so what lies around each is known.
        const QRect serverPlace = MoveTo(serverWindow, QPoint(900, 300));
        const QRect clientPlace = MoveTo(clientWindow, QPoint(40, 40));
        // The title areas: a click there moves nothing.
        Click(serverWindow.first, QPoint(300, 8));
        Click(clientWindow.first, ClientControlCentre(u"群名称"));
        Click(clientWindow.first, ClientControlCentre(u"表情按钮"));
        const auto picker = WindowOfSize(client, kPickerSize);
        Click(picker.first, QPoint(150, 175));
        return {serverPlace, clientPlace, picker.second};
    }

    QString import_;
    QTemporaryDir dir_;
    testing::VirtualDisplay display_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(ScreenPixelsTest, WithoutACompositorBothWindowsAndThePickerStayLitWhenClicked) {
    ASSERT_FALSE(CompositorRuns(display_.name()));
    const Shown shown = StartAndClickBoth();
    EXPECT_EQ(shown.picker.topLeft(), shown.client.topLeft() + kPickerOffset);
    const QImage screen = Screen();
    ExpectLit(screen, shown);
    // No shadow can be drawn translucent here: none is drawn at all.
    EXPECT_EQ(BandDifference(screen, shown.server), 0);
    EXPECT_EQ(BandDifference(screen, shown.client), 0);
}

TEST_F(ScreenPixelsTest, WithACompositorTheRingIsDrawnAroundEachWindowOnly) {
    const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
    if (xcompmgr.isEmpty())
        GTEST_SKIP() << "needs xcompmgr (tools/install-deps.sh installs it)";
    Start(xcompmgr, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return CompositorRuns(display_.name()); }, kDeadlineMs))
        << "xcompmgr did not take the compositing manager's selection";
    const Shown shown = StartAndClickBoth();
    const QImage screen = Screen();
    ExpectLit(screen, shown);
    // The innermost line of the client's ring, blended over the empty
    // screen (xcompmgr paints it grey 128: the server's grey ring would not
    // show against it).
    EXPECT_GT(BandDifference(screen, shown.client), 8);
}

}  // namespace
}  // namespace vinylo
