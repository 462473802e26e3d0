/*
 * Checks MainWindowShell from outside, through its signals and window state. Clicks on two close
 * buttons and the window system's close are reported on separate signals. The minimise button only
 * minimises when hiding to the tray is off, and the shadow takes the given size once the window is
 * first activated.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ui/image_button.h"
#include "ui/main_window_shell.h"
#include "ui/window_shadow.h"

namespace vinylo::ui {
namespace {

// The client's shell: a thin light outline, minimising only minimises.
MainWindowShell::Options ClientLike() {
    return {.shadowColour = QColor(208, 208, 208),
            .shadowSize = 2,
            .minimiseHidesToTray = false,
            .trayAvailable = true};
}

TEST(MainWindowShellTest, CloseButtonsAndTheWindowSystemCloseAreToldApart) {
    MainWindowShell shell(QSize(300, 200), ClientLike());
    ImageButton* first = shell.AddCloseButton(&shell, QStringLiteral("关闭按钮"), {260, 0, 34, 26});
    ImageButton* second =
        shell.AddCloseButton(&shell, QStringLiteral("关闭按钮1"), {220, 0, 34, 26});
    shell.show();
    QSignalSpy buttons(&shell, &MainWindowShell::closeButtonClicked);
    QSignalSpy system(&shell, &MainWindowShell::closedByWindowSystem);

    QTest::mouseClick(first, Qt::LeftButton);
    QTest::mouseClick(second, Qt::LeftButton);
    // Both buttons, whatever their position or name, report on the same signal, and neither counts
    // as a window-system close.
    EXPECT_EQ(buttons.count(), 2);
    EXPECT_EQ(system.count(), 0);

    shell.close();
    EXPECT_EQ(system.count(), 1);
    EXPECT_EQ(buttons.count(), 2);
}

TEST(MainWindowShellTest, MinimiseButtonOnlyMinimisesWhenTheWindowDoesNotHideToTheTray) {
    MainWindowShell shell(QSize(300, 200), ClientLike());
    ImageButton* minimise =
        shell.AddMinimiseButton(&shell, QStringLiteral("最小化按钮"), {220, 0, 34, 26});
    shell.ShowNormalCentred();
    QTest::mouseClick(minimise, Qt::LeftButton);
    EXPECT_TRUE(shell.isMinimized());
    // A later close of this pass of the event loop would have hidden it.
    QTimer::singleShot(0, &shell, [] {});
    QCoreApplication::processEvents();
    // Still visible after the queued events ran, so minimising did not turn into hiding.
    EXPECT_TRUE(shell.isVisible());
}

TEST(MainWindowShellTest, TakesTheGivenShadowOnFirstActivation) {
    MainWindowShell shell(QSize(300, 200), ClientLike());
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    shell.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowOf(&shell) != nullptr; }, 5000));
    // A shadow size of 2 adds 2 on each side, so the 300 by 200 window gets a 304 by 204 shadow.
    EXPECT_EQ(ShadowOf(&shell)->size(), shell.size() + QSize(4, 4));
    EXPECT_TRUE(shell.shadowAttached());
}

}  // namespace
}  // namespace vinylo::ui
