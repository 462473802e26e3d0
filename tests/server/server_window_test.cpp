/*
 * Checks ServerWindow against its designed form: each named control's position and caption, the
 * button fonts, the two lists' columns and models, the tray and kick menus, and how minimise,
 * hide, close, title dragging and the drop shadow behave. Most tests build a plain ServerRoom and
 * a ServerWindow with the tray chosen through WithTray, then find controls with findChild by
 * object name, so every name used here must equal the window's object names exactly. Tests that
 * rely on window-system input first show the window and wait for it to be exposed or active,
 * because popups, activation and shadows need a mapped window.
 */
#include "server/server_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "platform/fake_player.h"
#include "server/online_users_model.h"
#include "server/room_address_window.h"
#include "server/server_room.h"
#include "server/song_queue_model.h"
#include "tests/support/qr_reader.h"
#include "ui/list_view.h"
#include "ui/player_control_bar.h"
#include "ui/window_shadow.h"

namespace vinylo::server {
namespace {

// One row of the designed layout. The name is looked up with findChild, the rectangle is compared
// after mapping into window coordinates, and the caption is compared through CaptionOf.
struct Placement {
    const char* name;
    QRect geometry;       // in the window's coordinates
    const char* caption;  // "" when the control shows no caption
};

// The designed layout; positions inside 图片框1 are given in the window's
// coordinates too (图片框1 sits at 0, 0).
const Placement kPlacements[] = {
    {"外形框1", {0, 0, 625, 528}, ""},
    {"图片框1", {0, 0, 625, 168}, ""},
    {"图片框2", {15, 15, 24, 24}, ""},
    {"透明标签1", {47, 14, 121, 24}, "Vinylo服务端"},
    {"最小化按钮", {536, 5, 40, 40}, ""},
    {"关闭按钮", {576, 5, 40, 40}, ""},
    {"超级列表框1", {10, 65, 376, 169}, ""},
    {"超级列表框2", {10, 238, 374, 162}, ""},
    {"播放器1", {8, 406, 344, 62}, ""},
    {"清空", {364, 406, 76, 62}, "清空"},
    {"删除选中项", {451, 406, 76, 62}, "删除选中项"},
    {"切歌", {538, 406, 76, 62}, "切歌"},
    {"分组框1", {399, 59, 216, 341}, "公告"},
    {"超级编辑框1", {408, 73, 200, 55}, "软件使用请看说明书！"},
    {"更新公告", {408, 128, 200, 40}, "更新聊天标题"},
    {"超级编辑框2", {408, 170, 176, 148}, ""},
    {"清空对话", {584, 170, 23, 146}, "清空对话"},
    {"超级编辑框4", {409, 321, 112, 24}, "管理员"},
    {"超级编辑框3", {409, 353, 112, 40}, ""},
    {"发送信息", {529, 321, 76, 70}, "发送信息\r\n(ENTER)"},
    {"透明标签2", {10, 470, 344, 24}, nullptr},
    {"透明标签3", {498, 470, 115, 24}, "Vinylo服务端V3.0"},
    {"编辑框1", {11, 506, 189, 24}, ""},
    {"歌曲封面", {192, 584, 189, 24}, ""},
};

// Returns the text of the first widget kind that matches: button text, label text, the plain text
// of a rich editor, line-edit text or a group-box title. Any other widget, such as a picture
// frame, yields an empty string, so rows for those widgets must expect "" as their caption.
QString CaptionOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    return {};
}

// Builds default options with only trayAvailable set, so each test decides whether minimising and
// the 隐藏 action may take the window off screen.
ServerWindowOptions WithTray(bool available) {
    ServerWindowOptions options;
    options.trayAvailable = available;
    return options;
}

// A fake player is attached here, so the player area must be a PlayerControlBar.
// WithoutAPlayerTheControlBarsPlaceSaysSo covers the case without a player, where a label fills
// that place.
TEST(ServerWindowTest, PlacesEveryControlAtItsDesignedGeometryWithItsCaption) {
    platform::FakePlayer player;
    ServerRoomOptions roomOptions;
    roomOptions.player = &player;
    ServerRoom room(roomOptions);
    ServerWindow window(room, WithTray(false));
    EXPECT_NE(qobject_cast<ui::PlayerControlBar*>(window.playerArea()), nullptr);
    EXPECT_EQ(window.size(), QSize(622, 496));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vinylo服务端"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        auto* widget = window.findChild<QWidget*>(QString::fromUtf8(p.name));
        ASSERT_NE(widget, nullptr);
        // mapTo from the widget's own origin gives its top-left corner in window coordinates even
        // when it is nested inside 图片框1 or 分组框1. For example, a child at 5, 5 inside a parent at
        // 531, 0 maps to 536, 5, which is the frame that kPlacements uses.
        const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        EXPECT_EQ(inWindow, p.geometry);
        // A null caption skips the text check entirely. An empty caption still requires CaptionOf
        // to return nothing.
        if (p.caption != nullptr) {
            EXPECT_EQ(CaptionOf(widget), QString::fromUtf8(p.caption));
        }
    }
    EXPECT_FALSE(window.nowPlayingLabel()->text().isEmpty());  // a welcome line
    // The lookup goes through the room rather than the window, because 服务器1 must be a child of the
    // room.
    EXPECT_NE(room.findChild<QObject*>(QStringLiteral("服务器1")), nullptr);
}

TEST(ServerWindowTest, CaptionsButtonsInMicrosoftYaHeiThirteenPixels) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    // Each of the six action buttons must have the same family, a size set in pixels (pixelSize is
    // -1 when the size is set in points), and normal weight. families().value(0) yields an empty
    // string when no family is set, so the check fails instead of indexing out of range.
    for (const char* name : {"清空", "删除选中项", "切歌", "更新公告", "清空对话", "发送信息"}) {
        SCOPED_TRACE(name);
        auto* button = window.findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->font().families().value(0), QStringLiteral("微软雅黑"));
        EXPECT_EQ(button->font().pixelSize(), 13);
        EXPECT_EQ(button->font().weight(), QFont::Normal);
    }
}

TEST(ServerWindowTest, ListsHaveTheirDesignedColumnsLeftAligned) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    const struct {
        ui::ListView* list;
        std::vector<std::pair<const char*, int>> columns;
    } lists[] = {
        {window.onlineUsers(),
         {{"用户", 52}, {"IP地址", 100}, {"端口", 45}, {"登陆时间", 120}, {"状态", 50}}},
        {window.songQueue(),
         {{"点歌用户", 80},
          {"歌曲名称", 150},
          {"歌手名称", 150},
          {"歌曲地址", 529},
          {"歌曲封面", 150}}},
    };
    // Each list must match its table in column count, header text, order and width, start with no
    // rows, and select one whole row at a time.
    for (const auto& l : lists) {
        const QAbstractItemModel& model = *l.list->model();
        // The count is asserted first so that the loop below can never index past the end of
        // l.columns.
        ASSERT_EQ(model.columnCount(), static_cast<int>(l.columns.size()));
        for (int i = 0; i < model.columnCount(); ++i) {
            EXPECT_EQ(model.headerData(i, Qt::Horizontal).toString(),
                      QString::fromUtf8(l.columns[size_t(i)].first));
            EXPECT_EQ(l.list->columnWidth(i), l.columns[size_t(i)].second);
            // Only the AlignLeft bit is tested, so a header may also carry vertical alignment
            // flags.
            EXPECT_TRUE(
                model.headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignLeft);
        }
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_FALSE(l.list->rootIsDecorated());
        EXPECT_EQ(l.list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(l.list->selectionMode(), QAbstractItemView::SingleSelection);
    }
    // Pointer equality shows that the views display the room's own models, so rows the room adds
    // appear in the window directly.
    EXPECT_EQ(window.onlineUsers()->model(), static_cast<QAbstractItemModel*>(&room.users()));
    EXPECT_EQ(window.songQueue()->model(), static_cast<QAbstractItemModel*>(&room.songs()));
}

TEST(ServerWindowTest, HasItsMenusWithTheirItemsInOrder) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    auto names = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    };
    // Each menu is identified by its object name and must hold exactly these three actions, in
    // this order. A separator is also an action, with empty text, so adding one would break the
    // comparison.
    EXPECT_EQ(window.trayMenu()->objectName(), QStringLiteral("菜单"));
    EXPECT_EQ(names(window.trayMenu()), (QStringList{QStringLiteral("显示"), QStringLiteral("隐藏"),
                                                     QStringLiteral("退出")}));
    EXPECT_EQ(window.kickMenu()->objectName(), QStringLiteral("踢人"));
    EXPECT_EQ(names(window.kickMenu()), (QStringList{QStringLiteral("踢出"), QStringLiteral("禁言"),
                                                     QStringLiteral("解禁")}));
}

TEST(ServerWindowTest, RightButtonOnTheLogoAndTheUserListOpensTheirMenus) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A right press on the logo picture must pop up the tray menu. The wait allows the popup to
    // appear after the event loop runs, and hiding it before the next press keeps the two checks
    // independent.
    QTest::mousePress(window.findChild<QWidget*>(QStringLiteral("图片框2")), Qt::RightButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.trayMenu()->isVisible(); }, 5000));
    window.trayMenu()->hide();
    // The press goes to the viewport, because item views take their mouse input there rather than
    // on the view widget itself.
    QTest::mousePress(window.onlineUsers()->viewport(), Qt::RightButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.kickMenu()->isVisible(); }, 5000));
    window.kickMenu()->hide();
}

TEST(ServerWindowTest, MinimisingHidesToTheTrayOnlyWhenThereIsOne) {
    // The same click is run once with a tray and once without, and the results must differ.
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        ServerRoom room;
        ServerWindow window(room, WithTray(tray));
        window.ShowNormalCentred();
        QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("最小化按钮")),
                          Qt::LeftButton);
        if (tray) {
            // With a tray, the click hides the window, possibly only after events are processed,
            // hence the wait. ToggleFromTray then alternates: first it shows the window in its
            // normal, non-minimised state, then it hides it again.
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, 5000));
            window.ToggleFromTray();
            EXPECT_TRUE(window.isVisible());
            EXPECT_FALSE(window.isMinimized());
            window.ToggleFromTray();
            EXPECT_TRUE(window.isHidden());
        } else {
            EXPECT_TRUE(window.isMinimized());
            // A hide would be posted by the state change; this runs after it.
            bool settled = false;
            QTimer::singleShot(0, &window, [&] { settled = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 5000));
            // Without a tray, the window must end up minimised but still visible. A hide would
            // leave no way to bring it back.
            EXPECT_TRUE(window.isVisible());
        }
    }
}

TEST(ServerWindowTest, HideMenuItemKeepsTheWindowReachableWithoutATray) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    window.ShowNormalCentred();
    // The 隐藏 action follows the same rule as the minimise button, minimising without a tray and
    // hiding with one. 显示 undoes either outcome.
    window.findChild<QAction*>(QStringLiteral("隐藏"))->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    window.findChild<QAction*>(QStringLiteral("显示"))->trigger();
    EXPECT_FALSE(window.isMinimized());

    // A second room and window are built because the tray choice is passed only when the window is
    // constructed.
    ServerRoom room2;
    ServerWindow withTray(room2, WithTray(true));
    withTray.ShowNormalCentred();
    withTray.findChild<QAction*>(QStringLiteral("隐藏"))->trigger();
    EXPECT_TRUE(withTray.isHidden());
    withTray.findChild<QAction*>(QStringLiteral("显示"))->trigger();
    EXPECT_TRUE(withTray.isVisible());
}

TEST(ServerWindowTest, CloseButtonAndExitEndTheProgram) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    window.show();
    QSignalSpy quit(&window, &ServerWindow::quitRequested);
    QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("关闭按钮")),
                      Qt::LeftButton);
    // Each of the two routes, the close button and the 退出 action, emits quitRequested exactly
    // once.
    EXPECT_EQ(quit.count(), 1);
    window.findChild<QAction*>(QStringLiteral("退出"))->trigger();
    EXPECT_EQ(quit.count(), 2);
}

TEST(ServerWindowTest, DraggingTheTitleAreaMovesTheWindow) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* title = window.findChild<QWidget*>(QStringLiteral("图片框1"));
    const QPoint start = window.pos();
    // Sends mouse events straight to the title band, with the global position computed from the
    // band's own mapping. Moves carry no triggering button but report the left button as held, as
    // a real drag does.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        const QPoint global = title->mapToGlobal(local);
        QMouseEvent event(type, QPointF(local), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(title, &event);
    };
    // Pressing at 300, 20 and moving to 340, 50 is an offset of 40, 30, which must be added to the
    // window's starting position by the time of release.
    send(QEvent::MouseButtonPress, {300, 20}, Qt::LeftButton);
    send(QEvent::MouseMove, {340, 50}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {340, 50}, Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(40, 30));
}

TEST(ServerWindowTest, TakesItsGreyDropShadowWhenFirstActivated) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    EXPECT_EQ(ui::ShadowOf(&window), nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // The shadow is attached on activation, which may happen only after the event loop runs, so
    // the test polls for it instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui::ShadowOf(&window) != nullptr; }, 5000));
    QWidget* shadow = ui::ShadowOf(&window);
    // The designed ring of 5 on every side, and the window keeps the activation.
    EXPECT_EQ(shadow->size(), window.size() + QSize(10, 10));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    window.hide();
    window.show();
    window.activateWindow();
    // Hiding, showing and activating again must keep the very same shadow widget, compared by
    // pointer.
    EXPECT_EQ(ui::ShadowOf(&window), shadow) << "one shadow, attached once";
}

TEST(ServerWindowTest, WithoutAPlayerTheControlBarsPlaceSaysSo) {
    ServerRoom room;
    ServerWindow window(room, WithTray(false));
    // Without a player, the slot named 播放器1 is a QLabel rather than a control bar, and it shows
    // its own text.
    auto* area = qobject_cast<QLabel*>(window.playerArea());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->objectName(), QStringLiteral("播放器1"));
    EXPECT_EQ(area->text(), QStringLiteral("播放器不可用"));
}

}  // namespace
}  // namespace vinylo::server

namespace vinylo::server {
namespace {

TEST(ServerWindowTest, ShowsTheRoomsAddressForPhonesAsAQrCodeAndAsText) {
    ServerRoom room;
    ServerWindow window(room, ServerWindowOptions{.trayAvailable = false});
    window.show();
    QPushButton* button = window.roomAddressButton();
    ASSERT_NE(button, nullptr);
    // The button exists from construction but stays hidden until ShowRoomAddress gives it
    // something to show.
    EXPECT_TRUE(button->isHidden()) << "no address yet, no button";

    const QString address = QStringLiteral("http://192.168.1.20:8080/");
    window.ShowRoomAddress(address);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("手机扫码点歌"));
    // In the title band's empty middle: no designed control under it.
    const QRect place(button->mapTo(&window, QPoint(0, 0)), button->size());
    // The button's rectangle must not touch any of these designed controls: neither the title-band
    // widgets nor the list and group box below it.
    for (const char* name :
         {"图片框2", "透明标签1", "最小化按钮", "关闭按钮", "超级列表框1", "分组框1"}) {
        auto* other = window.findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(other, nullptr);
        EXPECT_FALSE(place.intersects(QRect(other->mapTo(&window, QPoint(0, 0)), other->size())))
            << name;
    }
    EXPECT_LE(place.bottom(), 49) << "inside the title bar";

    QTest::mouseClick(button, Qt::LeftButton);
    RoomAddressWindow* shown = window.roomAddressWindow();
    ASSERT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->addressLabel()->text(), address);
    // The rendered widget is decoded back into text, which proves the QR image itself encodes the
    // address, not only the label beside it.
    EXPECT_EQ(vinylo::testing::ReadQrCode(shown->qrCode()->grab().toImage()), address);
}

}  // namespace
}  // namespace vinylo::server
