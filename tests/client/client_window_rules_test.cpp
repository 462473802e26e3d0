/*
 * Drives a started client's main window with Qt Test input and checks its rules. Each
 * settings-button click slides the settings panel between its closed and open x positions, and a
 * left press in the chat input closes an open panel while a right press leaves it open. Typing a
 * nickname updates the window label and the stored settings at once, and the window opens with a
 * fixed title, size and position, gains a shadow two pixels wider on each side once activated, and
 * is minimised by each of three named buttons.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include "client/chat_page.h"
#include "client/client_window.h"
#include "client/settings_panel.h"
#include "tests/client/client_fixture.h"
#include "ui/image_button.h"
#include "ui/window_shadow.h"

namespace vinylo::client::test {
namespace {

using ClientWindowRulesTest = ClientFixture;

TEST_F(ClientWindowRulesTest, TheSettingsButtonSlidesThePanelAndAPressInTheInputClosesIt) {
    auto client = Started();
    ChatPage& chat = *client->window().chatPage();
    SettingsPanel& panel = *chat.settingsPanel();
    // Polls until the panel's x equals the target or kDeadlineMs passes, because the slide is
    // animated. On timeout it returns false instead of failing by itself, so each caller chooses
    // between EXPECT and ASSERT.
    const auto settledAt = [&](int x) {
        return QTest::qWaitFor([&] { return panel.x() == x; }, kDeadlineMs);
    };
    ASSERT_EQ(panel.x(), SettingsPanel::kClosedX);
    QTest::mouseClick(chat.settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(settledAt(SettingsPanel::kOpenX));
    QTest::mouseClick(chat.settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(settledAt(SettingsPanel::kClosedX));

    QTest::mouseClick(chat.settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(settledAt(SettingsPanel::kOpenX));
    // A right-button press leaves it; a left-button press in the input closes it.
    QTest::mousePress(chat.input()->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseRelease(chat.input()->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(panel.IsOpen());
    // IsOpen turns false as soon as the press lands, while x reaches kClosedX only when the slide
    // ends, so the two are checked separately.
    QTest::mouseClick(chat.input()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_TRUE(settledAt(SettingsPanel::kClosedX));
}

TEST_F(ClientWindowRulesTest, TheNicknameIsMirroredAsItIsTyped) {
    auto client = Started();
    QLineEdit* nickname = client->window().chatPage()->settingsPanel()->nicknameEdit();
    // Cleared first so the typed text replaces the nickname the client started with instead of
    // being appended to it.
    nickname->clear();
    TypeText(nickname, QStringLiteral("阿杰"));
    EXPECT_EQ(client->window().nicknameLabel()->text(), QStringLiteral("阿杰"));
    EXPECT_EQ(client->settings().nickname(), QStringLiteral("阿杰"));
}

TEST_F(ClientWindowRulesTest, MinimiseButtonsMinimiseAndTheFirstActivationAddsTheOutline) {
    auto client = Started();
    ClientWindow& window = client->window();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vinylo客户端"));
    EXPECT_EQ(window.size(), QSize(698, 500));
    EXPECT_EQ(window.pos(), QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // The shadow appears only after activation, which needs the window to be exposed first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui::ShadowOf(&window) != nullptr; }, kDeadlineMs));
    // A two-pixel ring all round.
    EXPECT_EQ(ui::ShadowOf(&window)->size(), window.size() + QSize(4, 4));

    for (const char16_t* name : {u"最小化按钮", u"最小化按钮1", u"最小化按钮2"}) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        // Restores the window that the previous iteration minimised, so each button is pressed on
        // a normal window.
        window.showNormal();
        auto* button = Control<QAbstractButton>(*client, name);
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_TRUE(window.isMinimized());
        // An empty exitCodes_ shows that minimising did not end the client.
        EXPECT_TRUE(exitCodes_.empty());
    }
}

}  // namespace
}  // namespace vinylo::client::test
