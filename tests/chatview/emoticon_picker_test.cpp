/*
 * Tests the emoticon picker, a popup of 25 icons in one tab. Picking an icon hands its picture
 * address to an injected share callback; the picker closes when the share succeeds and shows an
 * error box when it fails. Open builds each picker under a parent with fixed geometry. Its share
 * callback records every address and returns sendSucceeds_, so a test sets the outcome before it
 * clicks. Closed flushes deferred deletes, so a picker that deleted itself reads as null.
 * MessageBoxRecorder is cleared in SetUp and collects any box that is shown.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "client/chatview/emoticon_picker.h"
#include "platform/gbk_text.h"
#include "tests/support/message_box_recorder.h"
#include "ui/emoticon_table.h"

namespace vinylo::client {
namespace {

using ui::EmoticonAddress;
using ui::kEmoticonHost;
using vinylo::testing::MessageBoxRecorder;

// Never fetched: the picker only builds addresses.
constexpr char kHost[] = "http://127.0.0.1:9";

class EmoticonPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder is reached through static calls, so without this the boxes from an earlier
        // test would still be counted.
        MessageBoxRecorder::Clear();
        // The picker's position is checked against this frame's corner, so a fixed geometry keeps
        // the expected offset stable.
        main_.setGeometry(200, 150, 600, 500);
    }

    EmoticonPicker* Open() {
        EmoticonPicker::Services services;
        // The flag is read when the callback runs, not when it is created, so a test can change
        // the outcome between two clicks on the same picker.
        services.share = [this](const QString& pictureUrl) {
            attempts_.push_back(pictureUrl.toStdString());
            return sendSucceeds_;
        };
        // The picker is created with new and parented to main_. Tests that leave it open delete it
        // themselves, and the QPointer in the callers tracks a picker that deletes itself.
        auto* picker = new EmoticonPicker(&main_, services, kHost);
        picker->show();
        return picker;
    }

    static void ClickItem(EmoticonPicker* picker, int row) {
        QListWidget* list = picker->list();
        // Scrolling first puts the item's rectangle inside the viewport. A click at the centre of
        // an item outside it would hit nothing.
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    static bool Closed(QPointer<EmoticonPicker>& picker) {
        // Runs pending deleteLater calls so a picker that scheduled its own deletion is destroyed
        // and its QPointer goes null. Either a null pointer or a hidden picker counts as closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return picker.isNull() || !picker->isVisible();
    }

    // The picker shares the emoticon's address; the message around it is
    // the client's outgoing chat's to build.
    static std::string Expected(std::string_view address) { return std::string(address); }

    QWidget main_;
    std::vector<std::string> attempts_;
    bool sendSucceeds_ = true;
};

// Index 0 without a host uses kEmoticonHost. Indexes 13, 24 and 1 with an explicit host show the
// host swapped in and the table's path appended unchanged. Indexes -1 and 25 give an empty string.
TEST(EmoticonTableTest, AddressesComeFromTheHostAndTheTable) {
    EXPECT_EQ(EmoticonAddress(0),
              std::string(kEmoticonHost) +
                  "/t4/appstyle/expression/ext/normal/a1/2018new_doge02_org.png");
    EXPECT_EQ(EmoticonAddress(13, "http://h"),
              "http://h/t4/appstyle/expression/ext/normal/e3/2018new_weixioa02_org.png");
    EXPECT_EQ(EmoticonAddress(24, "http://h"),
              "http://h/t4/appstyle/expression/ext/normal/2d/2018new_xiaoerbuyu_org.png");
    EXPECT_EQ(EmoticonAddress(1, "http://h"),
              "http://h/t4/appstyle/expression/ext/normal/7b/2018new_miaomiao_thumb.png");
    EXPECT_EQ(EmoticonAddress(-1), "");
    EXPECT_EQ(EmoticonAddress(25), "");
}

TEST_F(EmoticonPickerTest, OpensAboveTheInputAreaWith25Icons) {
    QPointer<EmoticonPicker> picker = Open();
    // The size is fixed, and the offset is from main_'s frame corner, not from its client area.
    EXPECT_EQ(picker->size(), QSize(296, 186));
    EXPECT_EQ(picker->pos(), main_.frameGeometry().topLeft() + QPoint(98, 187));
    ASSERT_EQ(picker->tabs()->count(), 1);
    EXPECT_EQ(picker->tabs()->tabText(0), QStringLiteral(u"第一组表情"));
    EXPECT_EQ(picker->tabs()->objectName(), QStringLiteral(u"选择夹1"));
    ASSERT_EQ(picker->list()->count(), 25);
    for (int i = 0; i < 25; ++i) {
        const QListWidgetItem* item = picker->list()->item(i);
        EXPECT_TRUE(item->text().isEmpty());
        // Each icon must render at 36 x 36. The row index is streamed so that a failure names the
        // row.
        EXPECT_FALSE(item->icon().pixmap(36, 36).isNull()) << i;
    }
    // No row starts out current. NothingCurrentSendsNothing depends on this.
    EXPECT_EQ(picker->list()->currentRow(), -1);
    EXPECT_NE(picker->findChild<QPushButton*>(QStringLiteral(u"超级按钮1")), nullptr);
    EXPECT_NE(picker->findChild<QToolButton*>(QStringLiteral(u"按钮1")), nullptr);
    delete picker;
}

TEST_F(EmoticonPickerTest, ClickingAnEmoticonSharesItAndCloses) {
    // The first and last rows cover both ends of the table.
    for (int row : {0, 24}) {
        attempts_.clear();
        QPointer<EmoticonPicker> picker = Open();
        ClickItem(picker, row);
        ASSERT_EQ(attempts_.size(), 1u) << row;
        EXPECT_EQ(attempts_[0], Expected(EmoticonAddress(row, kHost))) << row;
        EXPECT_TRUE(Closed(picker)) << row;
    }
    EXPECT_TRUE(MessageBoxRecorder::Shown().empty());
}

TEST_F(EmoticonPickerTest, ReopeningSendsTheSameEmoticonAgain) {
    // Each round opens a fresh picker, so the two recorded addresses match only if the same row
    // always shares the same address.
    for (int round = 0; round < 2; ++round) {
        QPointer<EmoticonPicker> picker = Open();
        ClickItem(picker, 5);
        EXPECT_TRUE(Closed(picker));
    }
    ASSERT_EQ(attempts_.size(), 2u);
    EXPECT_EQ(attempts_[0], attempts_[1]);
}

TEST_F(EmoticonPickerTest, NothingCurrentSendsNothing) {
    QPointer<EmoticonPicker> picker = Open();
    // Neither a direct Pick nor Return with no current row may record an attempt or close the
    // picker.
    picker->Pick();
    QTest::keyClick(picker->list(), Qt::Key_Return);
    EXPECT_TRUE(attempts_.empty());
    EXPECT_TRUE(picker->isVisible());
    delete picker;
}

TEST_F(EmoticonPickerTest, EnterSendsTheCurrentEmoticonOnce) {
    QPointer<EmoticonPicker> picker = Open();
    // The row is made current without a click, so only the keyboard path is exercised.
    picker->list()->setCurrentRow(3);
    QTest::keyClick(picker->list(), Qt::Key_Return);
    ASSERT_EQ(attempts_.size(), 1u);
    EXPECT_EQ(attempts_[0], Expected(EmoticonAddress(3, kHost)));
    EXPECT_TRUE(Closed(picker));
}

TEST_F(EmoticonPickerTest, FailedSendSaysSoAndStaysOpenForAnotherTry) {
    sendSucceeds_ = false;
    QPointer<EmoticonPicker> picker = Open();
    ClickItem(picker, 0);
    ASSERT_EQ(attempts_.size(), 1u);
    ASSERT_EQ(MessageBoxRecorder::Shown().size(), 1u);
    const auto& box = MessageBoxRecorder::Shown()[0];
    EXPECT_EQ(box.text, QStringLiteral(u"发送失败！"));
    EXPECT_EQ(box.caption, QStringLiteral(u"错误！"));
    EXPECT_EQ(box.icon, platform::MessageIcon::Error);
    // After a failed share the picker stays open, so the same click can be retried.
    EXPECT_FALSE(Closed(picker));

    sendSucceeds_ = true;
    ClickItem(picker, 0);
    EXPECT_EQ(attempts_.size(), 2u);
    EXPECT_TRUE(Closed(picker));
    // There is still only one box, because the successful retry shows none.
    EXPECT_EQ(MessageBoxRecorder::Shown().size(), 1u);
}

TEST_F(EmoticonPickerTest, DefaultButtonKeepsTheOneTabAndCloseButtonCloses) {
    QPointer<EmoticonPicker> picker = Open();
    // The default button keeps the single tab selected, so the index stays 0 and the picker stays
    // open.
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral(u"超级按钮1")),
                      Qt::LeftButton);
    EXPECT_EQ(picker->tabs()->currentIndex(), 0);
    EXPECT_TRUE(picker->isVisible());
    QTest::mouseClick(picker->findChild<QToolButton*>(QStringLiteral(u"按钮1")), Qt::LeftButton);
    EXPECT_TRUE(Closed(picker));
    EXPECT_TRUE(attempts_.empty());
}

}  // namespace
}  // namespace vinylo::client
