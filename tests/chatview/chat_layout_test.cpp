/*
 * Checks the geometry ChatLayout gives each item of a PopChatView set up by ChatViewFixture. The
 * items covered are notices, text and picture messages, and nickname lines. Each test adds items
 * through view_ and compares the rectangles of item(i), in item coordinates, with fixed numbers: a
 * 5 px outer margin, 40 px avatars, a 12 px gap between avatar and bubble, and a padding P()
 * derived from the font's line height. Other tests cover relayout after a resize, a new scroll bar
 * or switching names off, and how Create and the Add calls behave without a usable parent.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QScrollBar>

#include "client/chatview/bubble_skin.h"
#include "client/chatview/chat_layout.h"
#include "tests/chatview/chat_view_fixture.h"

namespace vinylo::client::testing {
namespace {

using platform::DecodedImage;

// QRect::right() is left + width - 1, so these helpers give the exclusive edge that the
// expectations are written in.
int RightOf(const QRect& r) {
    return r.left() + r.width();
}
int BottomOf(const QRect& r) {
    return r.top() + r.height();
}

DecodedImage Picture(int w, int h, QColor colour = Qt::blue) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return DecodedImage(image);
}

using ChatLayoutTest = ChatViewFixture;

TEST_F(ChatLayoutTest, MarginComesFromTheFontsLineHeight) {
    EXPECT_GT(LineHeight(), 10);
    EXPECT_EQ(LineHeight(), list().metrics().MeasureLine(QStringLiteral(u"中文")).height());
    // P is half of what a single line leaves in a 40 px bubble; for example, a line height of 18
    // gives P = 11.
    EXPECT_EQ(P(), (40 - LineHeight()) / 2);
    // W() is the layout width and equals kWidth only while no scroll bar takes space.
    EXPECT_EQ(W(), kWidth);  // no scroll bar while everything fits
}

TEST_F(ChatLayoutTest, WelcomeNoticeIsItemZeroCentredInAGreyPill) {
    ASSERT_EQ(list().count(), 1);
    const ChatItem& welcome = item(0);
    EXPECT_EQ(entry(0).kind, ChatItemKind::Notice);
    EXPECT_EQ(entry(0).content, QString::fromUtf16(PopChatView::kWelcomeNotice));
    const int textWidth = list().metrics().MeasureLine(entry(0).content).width();
    // A notice pill is its text width plus 10 px but never under 100 px, so 60 px of text gives
    // 100 and 120 px gives 130. It is 30 high at top 5, making the item 40 high.
    EXPECT_EQ(welcome.bubbleRect.width(), std::max(textWidth + 10, 100));
    EXPECT_EQ(welcome.bubbleRect.top(), 5);
    EXPECT_EQ(welcome.bubbleRect.height(), 30);
    EXPECT_EQ(welcome.height, 40);
    EXPECT_EQ(welcome.bubbleRect.left(), (W() - welcome.bubbleRect.width()) / 2);
    EXPECT_EQ(welcome.contentRect, welcome.bubbleRect.adjusted(5, 0, -5, 0));
    EXPECT_TRUE(welcome.nameRect.isNull());
}

TEST_F(ChatLayoutTest, NoticesAreOneLineAtLeast100WideAndNeverWiderThanTheView) {
    const int shortOne = view_.AddNotice(QStringLiteral("ok"));
    const int longOne = view_.AddNotice(QString(200, QChar(u'长')));
    const int broken = view_.AddNotice(QStringLiteral(u"第一行\n第二行\r\n第三行"));
    EXPECT_EQ(item(shortOne).bubbleRect.width(), 100);
    // A notice too long for the view is capped at W - 2P - 10, and its content stays 5 px inside
    // each end.
    EXPECT_EQ(item(longOne).bubbleRect.width(), W() - 2 * P() - 10);
    EXPECT_EQ(item(longOne).contentRect.width(), W() - 2 * P() - 20);
    for (int i : {shortOne, longOne, broken}) {
        EXPECT_EQ(item(i).height, 40) << i;  // line breaks are not honoured
    }
}

TEST_F(ChatLayoutTest, EmptyTextStillGetsTheSmallestBubble) {
    view_.SetShowNames(false);
    const int i = view_.AddText(QStringLiteral(u"小明"), {}, QString(), false);
    // Empty text still gets the 60x40 minimum bubble at x 57 (5 margin + 40 avatar + 12 gap), so
    // the item is 5 + 40 + 5 = 50 high.
    EXPECT_EQ(item(i).bubbleRect, QRect(57, 5, 60, 40));
    EXPECT_EQ(item(i).height, 50);
}

TEST_F(ChatLayoutTest, OneCharacterOwnMessageSitsTwelvePixelsLeftOfTheAvatar) {
    view_.SetShowNames(false);
    const int i = view_.AddText(QStringLiteral(u"我"), {}, QStringLiteral(u"好"), true);
    const ChatItem& own = item(i);
    // Own items mirror the others: the avatar sits 5 px from the right edge and the bubble ends 12
    // px left of it.
    EXPECT_EQ(own.avatarRect, QRect(W() - 45, 5, 40, 40));
    EXPECT_EQ(own.bubbleRect.width(), 60);
    EXPECT_EQ(own.bubbleRect.height(), 40);
    EXPECT_EQ(RightOf(own.bubbleRect), own.avatarRect.left() - 12);
    EXPECT_EQ(own.bubbleRect.top(), own.avatarRect.top());  // level with the avatar
    EXPECT_EQ(own.contentRect.topLeft(), own.bubbleRect.topLeft() + QPoint(P(), P()));
    EXPECT_EQ(entry(i).style, static_cast<int>(BubbleSkin::Style::OwnText));
    EXPECT_EQ(own.height, 50);
}

TEST_F(ChatLayoutTest, OthersMessagesSitRightOfTheirAvatar) {
    const int i = view_.AddText(QStringLiteral(u"小明"), {}, QStringLiteral(u"你好"), false);
    const ChatItem& msg = item(i);
    EXPECT_EQ(msg.avatarRect, QRect(5, 5, 40, 40));
    // With names on, the nickname line comes first at x 57 and the bubble starts right under it;
    // the item ends 5 px below the bubble.
    EXPECT_EQ(msg.nameRect.left(), 57);
    EXPECT_EQ(msg.nameRect.top(), 5);
    EXPECT_EQ(msg.bubbleRect.left(), 57);
    EXPECT_EQ(msg.bubbleRect.top(), BottomOf(msg.nameRect));
    EXPECT_EQ(msg.height, BottomOf(msg.bubbleRect) + 5);
}

struct PictureCase {
    QSize picture;
    QSize shown;
};

TEST_F(ChatLayoutTest, PicturesShrinkToFitAndAreNeverEnlarged) {
    view_.SetShowNames(false);
    // A picture fits into 200x150 keeping its aspect, is never enlarged, and ends up at least 10
    // px on each side. For example, 800x600 scales by 0.25 to 200x150, and 300x900 scales by
    // 150/900 to 50x150.
    const std::vector<PictureCase> cases{
        {{1000, 10}, {10, 10}},  // 200 x 2 is raised to the 10 px minimum
        {{100, 100}, {100, 100}}, {{800, 600}, {200, 150}}, {{400, 100}, {200, 50}},
        {{300, 900}, {50, 150}},  {{10, 1000}, {10, 10}},   {{3, 4}, {10, 10}},
    };
    for (const auto& c : cases) {
        const int i = view_.AddPicture(QStringLiteral(u"小明"), {},
                                       Picture(c.picture.width(), c.picture.height()), false);
        EXPECT_EQ(item(i).contentRect.size(), c.shown)
            << c.picture.width() << "x" << c.picture.height();
        // The picture sits 3 px inside its bubble, and the bubble is at least 60x40, so a 200x150
        // picture gets a 206x156 bubble.
        EXPECT_EQ(item(i).contentRect.topLeft(), item(i).bubbleRect.topLeft() + QPoint(3, 3));
        EXPECT_EQ(item(i).bubbleRect.width(), std::max(c.shown.width() + 6, 60));
        EXPECT_EQ(item(i).bubbleRect.height(), std::max(c.shown.height() + 6, 40));
    }
    const int big = view_.AddPicture(QString(), {}, Picture(800, 600), true);
    EXPECT_EQ(item(big).bubbleRect.size(), QSize(206, 156));
    EXPECT_EQ(entry(big).style, static_cast<int>(BubbleSkin::Style::OwnPicture));
    // An empty image still gets the minimum 60x40 bubble.
    const int empty = view_.AddPicture(QString(), {}, DecodedImage(), false);
    EXPECT_EQ(item(empty).bubbleRect.size(), QSize(60, 40));
}

TEST_F(ChatLayoutTest, FitPictureFollowsTheBoxItIsGiven) {
    // The box is an argument. 800x600 into 100x75 fills it exactly, a 30000 px square is limited
    // by the 150 px height, and 0x0 is raised to the 10x10 minimum.
    EXPECT_EQ(ChatLayout::FitPicture({800, 600}, 100, 75), QSize(100, 75));
    EXPECT_EQ(ChatLayout::FitPicture({30000, 30000}, 200, 150), QSize(150, 150));
    EXPECT_EQ(ChatLayout::FitPicture({0, 0}, 200, 150), QSize(10, 10));
}

TEST_F(ChatLayoutTest, NicknameLineIsAtLeast100WideAndStaysInsideTheView) {
    const QString longName(120, QChar(u'名'));
    const int shortOther = view_.AddText(QStringLiteral("a"), {}, QStringLiteral("x"), false);
    const int shortOwn = view_.AddText(QStringLiteral("a"), {}, QStringLiteral("x"), true);
    const int longOther = view_.AddText(longName, {}, QStringLiteral("x"), false);
    const int longOwn = view_.AddText(longName, {}, QStringLiteral("x"), true);

    // The nickname line is 20 high and at least 100 wide; an own name ends 12 px left of the
    // avatar, at W - 45 - 12.
    EXPECT_EQ(item(shortOther).nameRect, QRect(57, 5, 100, 20));
    EXPECT_EQ(item(shortOwn).nameRect, QRect(W() - 45 - 12 - 100, 5, 100, 20));
    for (int i : {longOther, longOwn}) {
        const QRect name = item(i).nameRect;
        // A long name is capped at W - 62: 57 px for margin, avatar and gap on one side and the 5
        // px margin on the other.
        EXPECT_EQ(name.width(), W() - 62) << i;
        EXPECT_GE(name.left(), 5) << i;
        EXPECT_LE(RightOf(name), W() - 5) << i;
        EXPECT_EQ(item(i).bubbleRect.top(), BottomOf(name)) << i;
    }
    EXPECT_EQ(item(longOther).nameRect.left(), 57);
    EXPECT_EQ(RightOf(item(longOwn).nameRect), W() - 57);
}

TEST_F(ChatLayoutTest, SwitchingNamesOffLiftsBubblesAndOnAgainRestoresThem) {
    const int text = view_.AddText(QStringLiteral(u"小明"), {}, QStringLiteral(u"你好"), false);
    const int picture = view_.AddPicture(QStringLiteral(u"小红"), {}, Picture(100, 100), true);
    const int noName = view_.AddText(QString(), {}, QStringLiteral(u"无名"), false);
    const int notice = view_.AddNotice(QStringLiteral(u"通知"));
    std::vector<int> heightsOn;
    for (int i = 0; i < list().count(); ++i)
        heightsOn.push_back(item(i).height);
    const QRect noticeBubble = item(notice).bubbleRect;

    // Switching names off drops the 20 px nickname line from items that had one; notices and
    // unnamed messages keep their height.
    view_.SetShowNames(false);
    for (int i : {text, picture}) {
        EXPECT_TRUE(item(i).nameRect.isNull()) << i;
        EXPECT_EQ(item(i).bubbleRect.top(), 5) << i;
        EXPECT_EQ(item(i).height, heightsOn[static_cast<std::size_t>(i)] - 20) << i;
    }
    EXPECT_EQ(item(noName).height, 50);
    EXPECT_EQ(item(noName).height, heightsOn[static_cast<std::size_t>(noName)]);
    // Notices look the same (centred in the view, which may have lost its scroll bar).
    EXPECT_EQ(item(notice).bubbleRect.size(), noticeBubble.size());
    EXPECT_EQ(item(notice).bubbleRect.top(), noticeBubble.top());
    EXPECT_EQ(item(notice).bubbleRect.left(), (W() - noticeBubble.width()) / 2);
    EXPECT_EQ(item(0).height, heightsOn[0]);
    // Items stack with no gaps: each itemTop is the sum of the heights above it, and contentHeight
    // is the sum of all of them.
    int top = 0;
    for (int i = 0; i < list().count(); ++i) {
        EXPECT_EQ(list().itemTop(i), top) << i;
        top += item(i).height;
    }
    EXPECT_EQ(list().contentHeight(), top);

    // Items added while names are off have no nickname line either.
    const int later = view_.AddText(QStringLiteral(u"小明"), {}, QStringLiteral(u"又来了"), false);
    EXPECT_TRUE(item(later).nameRect.isNull());

    // Turning names back on restores every earlier height, and the item added meanwhile gains its
    // name line.
    view_.SetShowNames(true);
    for (int i = 0; i < static_cast<int>(heightsOn.size()); ++i) {
        EXPECT_EQ(item(i).height, heightsOn[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_FALSE(item(later).nameRect.isNull());
}

TEST_F(ChatLayoutTest, LongTextWrapsWithinItsColumnAndIsClippedAt1000Pixels) {
    view_.SetShowNames(false);
    // The text column is the view width less 110 px and the bubble padding on both sides.
    const int wrapWidth = W() - 110 - 2 * P();
    const int paragraph = view_.AddText(QString(), {}, QString(100, QChar(u'字')), false);
    EXPECT_LE(item(paragraph).contentRect.width(), wrapWidth);
    // 100 wide characters fill a line to within 20 px of the column, and the block is always a
    // whole number of lines high.
    EXPECT_GT(item(paragraph).contentRect.width(), wrapWidth - 20);
    EXPECT_EQ(item(paragraph).contentRect.height() % LineHeight(), 0);
    EXPECT_GE(item(paragraph).contentRect.height(), 2 * LineHeight());

    // A word longer than the column breaks inside the word.
    const int word = view_.AddText(QString(), {}, QString(300, QLatin1Char('w')), false);
    EXPECT_LE(item(word).contentRect.width(), wrapWidth);
    EXPECT_GE(item(word).contentRect.height(), 2 * LineHeight());

    // Line breaks are honoured.
    const int lines = view_.AddText(QString(), {}, QStringLiteral("a\nb\r\nc"), false);
    EXPECT_EQ(item(lines).contentRect.height(), 3 * LineHeight());

    const int tall = view_.AddText(QString(), {}, QStringLiteral("line\n").repeated(500), false);
    // 500 lines are clipped to 1000 px of content, so the item is 5 + 1000 + 2P + 5 high.
    EXPECT_EQ(item(tall).contentRect.height(), 1000);
    EXPECT_EQ(item(tall).bubbleRect.height(), 1000 + 2 * P());
    EXPECT_EQ(item(tall).height, 5 + 1000 + 2 * P() + 5);
}

TEST_F(ChatLayoutTest, CreateRefusesASecondViewAndAMissingParent) {
    // The fixture's view_ is already created, so a second Create fails. A view with no parent
    // fails too; its Add calls return -1, and ScrollToBottom on it must just return.
    EXPECT_FALSE(view_.Create(&host_, 0, 0, 100, 100, 0, true));
    PopChatView orphan;
    EXPECT_FALSE(orphan.Create(nullptr, 0, 0, 100, 100, 0, true));
    EXPECT_EQ(orphan.AddText(QStringLiteral("a"), {}, QStringLiteral("b"), false), -1);
    EXPECT_EQ(orphan.AddNotice(QStringLiteral("n")), -1);
    orphan.ScrollToBottom();

    QWidget other;
    PopChatView squeezed;
    // Negative sizes become 0x0, Create still succeeds and adds the welcome notice, so the first
    // message gets index 1.
    ASSERT_TRUE(squeezed.Create(&other, 3, 4, -10, -20, 0, false));
    EXPECT_EQ(squeezed.frame()->geometry(), QRect(3, 4, 0, 0));
    EXPECT_EQ(squeezed.list()->count(), 1);
    EXPECT_EQ(squeezed.AddText(QStringLiteral("a"), {}, QStringLiteral("b"), true), 1);
}

// Destroying the parent takes the list with it: list() becomes null and Add returns -1 until
// Create runs again, which starts a fresh list holding only the welcome notice.
TEST_F(ChatLayoutTest, ViewCanBeCreatedAgainAfterItsParentIsGone) {
    PopChatView view;
    {
        QWidget parent;
        ASSERT_TRUE(view.Create(&parent, 0, 0, 300, 200, 0, true));
        EXPECT_EQ(view.AddNotice(QStringLiteral("x")), 1);
    }
    EXPECT_EQ(view.list(), nullptr);
    EXPECT_EQ(view.AddNotice(QStringLiteral("y")), -1);
    QWidget parent;
    ASSERT_TRUE(view.Create(&parent, 0, 0, 300, 200, 0, true));
    EXPECT_EQ(view.list()->count(), 1);
}

// A resize lays everything out again: the own avatar follows the new right edge, the narrower
// column wraps into more lines, and the notice is recentred.
TEST_F(ChatLayoutTest, ResizingLaysEveryItemOutForTheNewWidth) {
    const int own = view_.AddText(QStringLiteral(u"我"), {}, QString(60, QChar(u'字')), true);
    const int oldLines = item(own).contentRect.height();
    view_.frame()->resize(400, kHeight);
    EXPECT_EQ(W(), 400);
    EXPECT_EQ(item(own).layoutWidth, 400);
    EXPECT_EQ(item(own).avatarRect.left(), 400 - 45);
    EXPECT_GT(item(own).contentRect.height(), oldLines);
    EXPECT_EQ(item(0).bubbleRect.left(), (400 - item(0).bubbleRect.width()) / 2);
}

TEST_F(ChatLayoutTest, ScrollBarAppearsWhenItemsNoLongerFitAndTheWidthFollows) {
    EXPECT_FALSE(list().scrollBar()->isVisible());
    // Even i are own messages, so entry(1), made from i = 0, is own; 20 messages overflow the view
    // and bring up the scroll bar.
    for (int i = 0; i < 20; ++i) {
        view_.AddText(QStringLiteral(u"小明"), {}, QStringLiteral(u"消息 %1").arg(i), i % 2 == 0);
        view_.ScrollToBottom();
    }
    ASSERT_TRUE(list().scrollBar()->isVisible());
    const int w = W();
    // The scroll bar takes its width out of W, and every item is laid out again at that narrower
    // width.
    EXPECT_EQ(w, kWidth - list().scrollBar()->width());
    for (int i = 0; i < list().count(); ++i)
        EXPECT_EQ(item(i).layoutWidth, w) << i;
    EXPECT_TRUE(entry(1).own);
    EXPECT_EQ(item(1).avatarRect.left(), w - 45);  // own items move clear of the bar

    const int last = list().count() - 1;
    // After ScrollToBottom, the last item's bottom meets the viewport's bottom; scrolling to 0
    // puts item 0 at the top.
    EXPECT_EQ(list().itemTopInView(last) + item(last).height, list().height());
    list().scrollBar()->setValue(0);
    EXPECT_EQ(list().itemTopInView(0), 0);
}

}  // namespace
}  // namespace vinylo::client::testing
