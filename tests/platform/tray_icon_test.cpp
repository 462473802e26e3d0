/*
 * Checks the tray-icon interface against two implementations in one parameterized suite: a
 * SystemTrayIcon whose bus connection names no bus and whose tray check returns false, and the
 * FakeTrayIcon test double. The shared tests cover cutting texts to GBK byte limits, one balloon
 * replacing another, replacing the picture from .ico bytes, and removal. Separate tests check the
 * SystemTrayIcon on its own: how its notice times out with no tray, and its surface with and
 * without a tray. The last test covers the fake's recording, expiry and click helpers. Helpers
 * build .ico bytes in memory and read the centre pixel of an icon.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "platform/fake_tray_icon.h"
#include "platform/gbk_text.h"
#include "platform/system_tray_icon.h"

namespace vinylo::platform {
namespace {

// Upper bound for every qWaitFor below; qWaitFor returns false if the condition is still unmet
// after this many milliseconds, so a slow machine passes and a hang fails.
constexpr int kDeadlineMs = 20000;
using BalloonIcon = TrayIcon::BalloonIcon;

// An .ico file holding one square picture of this side and colour.
QByteArray IcoFile(int side, QRgb colour) {
    // ARGB32 so the fill colour, alpha included, reaches the ICO encoder unchanged.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    // The QBuffer writes straight into `bytes`, so no file is touched.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save only marks the test failed; the empty array still returns, so later checks
    // fail instead of crashing.
    EXPECT_TRUE(image.save(&buffer, "ICO"));
    return bytes;
}

QRgb CentreOf(const QIcon& icon) {
    // Renders the icon at 16x16 whatever sizes the file held, so a 32-pixel icon is scaled before
    // the pixel at (8, 8) is read.
    const QImage image = icon.pixmap(16, 16).toImage();
    // An empty icon gives a null image; returning 0 makes the colour checks fail cleanly instead
    // of reading a pixel that does not exist.
    return image.isNull() ? 0 : image.pixel(8, 8);
}

QString Repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A real tray on this machine's test platform: no tray, no bus.
std::unique_ptr<TrayIcon> MakeSystemTray() {
    // A QDBusConnection made from a name that was never connected is not connected, so this tray
    // finds no notification service, and the tray check returns false.
    return std::make_unique<SystemTrayIcon>(SystemTrayIcon::Options{
        .bus = QDBusConnection(QStringLiteral("no bus")),
        .trayAvailable = [] { return false; },
    });
}

std::unique_ptr<TrayIcon> MakeFakeTray() {
    return std::make_unique<FakeTrayIcon>();
}

// What the client relies on, for the real tray and the test double alike.
class TrayContractTest : public ::testing::TestWithParam<std::unique_ptr<TrayIcon> (*)()> {
protected:
    // Each test builds a fresh tray from the factory chosen by the test parameter, so no state
    // carries over between tests.
    std::unique_ptr<TrayIcon> tray_ = GetParam()();
};

TEST_P(TrayContractTest, TextsAreCutToTheShellsBuffersAtCharacterBoundaries) {
    tray_->Add(Repeated(QStringLiteral("点歌"), 40));  // 160 bytes
    EXPECT_EQ(tray_->tip(), Repeated(QStringLiteral("点歌"), 31) + QStringLiteral("点"));

    // The spy starts after Add, so it counts only the balloon's change; exactly one signal is
    // expected.
    QSignalSpy changed(tray_.get(), &TrayIcon::noticeChanged);
    tray_->ShowBalloon(Repeated(QStringLiteral("通知"), 20), Repeated(QStringLiteral("a歌"), 100),
                       BalloonIcon::Information, 5000);
    const TrayIcon::Notice notice = tray_->lastNotice();
    EXPECT_EQ(ToGbk(notice.title).size(), 62u);  // 63 would split a character
    EXPECT_EQ(ToGbk(notice.text).size(), 255u);  // "a歌" is three bytes: 85 whole
    EXPECT_EQ(notice.text, Repeated(QStringLiteral("a歌"), 85));
    EXPECT_EQ(notice.icon, BalloonIcon::Information);
    EXPECT_TRUE(notice.showing);
    EXPECT_EQ(changed.count(), 1);
}

TEST_P(TrayContractTest, AnotherBalloonReplacesTheOneShowing) {
    tray_->Add(QStringLiteral("Vinylo软件"));
    tray_->ShowBalloon(QStringLiteral("播放歌曲通知！"), QStringLiteral("第一首"),
                       BalloonIcon::Information, 5000);
    tray_->ShowBalloon(QStringLiteral("歌曲剩余不足！"), QStringLiteral("第二首"),
                       BalloonIcon::Warning, 5000);
    const TrayIcon::Notice notice = tray_->lastNotice();
    EXPECT_EQ(notice.title, QStringLiteral("歌曲剩余不足！"));
    EXPECT_EQ(notice.text, QStringLiteral("第二首"));
    EXPECT_EQ(notice.icon, BalloonIcon::Warning);
    EXPECT_TRUE(notice.showing);
}

TEST_P(TrayContractTest, IconFileBytesReplaceThePictureAndBadBytesKeepIt) {
    tray_->Add(QStringLiteral("Vinylo软件"));
    // The red 16-pixel icon is the baseline that each bad input below must leave in place.
    ASSERT_TRUE(tray_->SetImage(IcoFile(16, qRgb(255, 0, 0))));
    EXPECT_EQ(CentreOf(tray_->icon()), qRgb(255, 0, 0));
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("not an icon at all"), IcoFile(16, qRgb(0, 0, 255)).left(30)}) {
        EXPECT_FALSE(tray_->SetImage(bad));
        EXPECT_EQ(CentreOf(tray_->icon()), qRgb(255, 0, 0));
    }
    // A 32-pixel file is accepted too, so the accepted size is not tied to the 16-pixel rendering
    // size.
    ASSERT_TRUE(tray_->SetImage(IcoFile(32, qRgb(0, 255, 0))));
    EXPECT_EQ(CentreOf(tray_->icon()), qRgb(0, 255, 0));
}

TEST_P(TrayContractTest, RemovingTakesTheBalloonAway) {
    tray_->Add(QStringLiteral("Vinylo软件"));
    tray_->ShowBalloon(QStringLiteral("t"), QStringLiteral("x"), BalloonIcon::None, 5000);
    // Remove runs while the balloon is still within its 5000 ms, so the balloon ends because of
    // Remove and not because its time ran out.
    tray_->Remove();
    EXPECT_FALSE(tray_->lastNotice().showing);
    EXPECT_FALSE(tray_->IsShown());
}

// The name generator relies on the order of Values: index 0 is MakeSystemTray and index 1 is
// MakeFakeTray.
INSTANTIATE_TEST_SUITE_P(RealAndFake, TrayContractTest,
                         ::testing::Values(&MakeSystemTray, &MakeFakeTray), [](const auto& test) {
                             return std::string(test.index == 0 ? "SystemTrayIcon"
                                                                : "FakeTrayIcon");
                         });

// With no tray and no service the balloon is shown nowhere, yet the notice still counts as showing
// until its own 100 ms timer ends it; the title stays readable afterwards.
TEST(SystemTrayIconTest, WithoutTrayOrServiceTheNoticeIsKeptUntilItsTimeRunsOut) {
    auto tray = MakeSystemTray();
    tray->Add(QStringLiteral("Vinylo软件"));
    EXPECT_FALSE(tray->IsShown());
    QSignalSpy changed(tray.get(), &TrayIcon::noticeChanged);
    tray->ShowBalloon(QStringLiteral("播放歌曲通知！"), QStringLiteral("当前歌曲"),
                      BalloonIcon::Information, 100);
    EXPECT_EQ(tray->lastNotice().surface, TrayIcon::Surface::Nowhere);
    EXPECT_TRUE(tray->lastNotice().showing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray->lastNotice().showing; }, kDeadlineMs));
    EXPECT_EQ(tray->lastNotice().title, QStringLiteral("播放歌曲通知！"));
    // One signal when the balloon starts and one when its time runs out, with none in between.
    EXPECT_EQ(changed.count(), 2);  // shown, gone
}

// The second balloon comes about 200 ms into the first's 400 ms, so it must restart the timer
// instead of inheriting the first one's end.
TEST(SystemTrayIconTest, ASecondBalloonStaysItsFullDuration) {
    constexpr qint64 kDurationMs = 400;
    auto tray = MakeSystemTray();
    tray->Add(QStringLiteral("Vinylo软件"));
    QElapsedTimer clock;
    clock.start();
    int goneCount = 0;
    qint64 goneAt = -1;
    // Records only the ends of notices: the count and the time of each one.
    QObject::connect(tray.get(), &TrayIcon::noticeChanged, [&] {
        if (!tray->lastNotice().showing) {
            ++goneCount;
            goneAt = clock.elapsed();
        }
    });
    tray->ShowBalloon(QStringLiteral("一"), QStringLiteral("first"), BalloonIcon::Information,
                      kDurationMs);
    // Halfway through the first balloon's duration the first must still be showing, or the test
    // would not be checking a replacement.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= kDurationMs / 2; }, kDeadlineMs));
    ASSERT_TRUE(tray->lastNotice().showing);
    const qint64 secondAt = clock.elapsed();
    tray->ShowBalloon(QStringLiteral("二"), QStringLiteral("second"), BalloonIcon::Information,
                      kDurationMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return goneCount > 0; }, kDeadlineMs));
    // The first balloon's timer would have ended it at kDurationMs.
    EXPECT_GE(goneAt - secondAt, kDurationMs - 1);
    EXPECT_EQ(tray->lastNotice().text, QStringLiteral("second"));
    // A count of one shows the first balloon's timer did not also fire on its own.
    EXPECT_EQ(goneCount, 1);
}

TEST(SystemTrayIconTest, WithoutATrayTheIconKeepsItsTipAndPicture) {
    // No tray on this platform: the icon never shows, but it keeps its tip and
    // picture for a tray that comes.
    auto tray = MakeSystemTray();
    // The picture is set before Add and its result is not checked; the test shows the tray keeps
    // it even though nothing is shown.
    tray->SetImage(IcoFile(16, qRgb(255, 0, 0)));
    tray->Add(QStringLiteral("Vinylo软件"));
    EXPECT_FALSE(tray->IsShown());
    EXPECT_EQ(tray->tip(), QStringLiteral("Vinylo软件"));
    EXPECT_EQ(CentreOf(tray->icon()), qRgb(255, 0, 0));
}

// The tray check returns true but the bus is still unusable, so the tray shows and the balloon
// comes from the icon itself, still ending on its 100 ms timer.
TEST(SystemTrayIconTest, WithATrayButNoNotificationServiceTheBalloonComesFromTheIcon) {
    SystemTrayIcon tray(SystemTrayIcon::Options{
        .bus = QDBusConnection(QStringLiteral("no bus")),
        .trayAvailable = [] { return true; },
    });
    tray.SetImage(IcoFile(16, qRgb(255, 0, 0)));
    tray.Add(QStringLiteral("Vinylo软件"));
    EXPECT_TRUE(tray.IsShown());
    tray.ShowBalloon(QStringLiteral("t"), QStringLiteral("x"), BalloonIcon::Information, 100);
    EXPECT_EQ(tray.lastNotice().surface, TrayIcon::Surface::TrayBalloon);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray.lastNotice().showing; }, kDeadlineMs));
}

TEST(FakeTrayIconTest, RecordsBalloonsAndLetsTheTestEndThem) {
    FakeTrayIcon tray;
    // The spy is created before Click so that the one emitted leftClicked is counted.
    QSignalSpy clicked(&tray, &TrayIcon::leftClicked);
    tray.Add(QStringLiteral("Vinylo软件"));
    tray.ShowBalloon(QStringLiteral("播放歌曲通知！"), QStringLiteral("x"),
                     BalloonIcon::Information, 5000);
    ASSERT_EQ(tray.balloons().size(), 1u);
    // The fake stores each balloon call with its duration, so a test can inspect what was asked
    // without waiting.
    EXPECT_EQ(tray.balloons()[0].durationMs, 5000);
    EXPECT_TRUE(tray.lastNotice().showing);
    // ExpireBalloon ends the notice at once, in place of a real timer.
    tray.ExpireBalloon();
    EXPECT_FALSE(tray.lastNotice().showing);
    tray.Click();
    EXPECT_EQ(clicked.count(), 1);
    // addCount counts calls to Add, so one call shows that neither the balloon nor the click added
    // the icon again.
    EXPECT_EQ(tray.addCount(), 1);
}

}  // namespace
}  // namespace vinylo::platform
