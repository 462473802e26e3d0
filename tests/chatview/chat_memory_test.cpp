#include <gtest/gtest.h>

#include <QScrollBar>

#include "tests/chatview/chat_view_fixture.h"

namespace vinylo::client::testing {
namespace {

platform::DecodedImage Picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return platform::DecodedImage(image);
}

using ChatMemoryTest = ChatViewFixture;

TEST_F(ChatMemoryTest, OldestItemsLetGoOfTheirImagesPastTheBudgetAndKeepTheirPlace) {
    const platform::DecodedImage avatar = Picture(40, 40, Qt::red);
    const qint64 pictureBytes = Picture(200, 150, Qt::blue).image().sizeInBytes();
    // Room for the shared avatar and three pictures.
    list().SetLimits(ChatList::kMaxItems, ChatList::kDropBatch,
                     avatar.image().sizeInBytes() + 3 * pictureBytes);
    std::vector<int> heights;
    for (int i = 0; i < 6; ++i) {
        view_.AddPicture(QStringLiteral("阿杰"), avatar, Picture(200, 150, QColor(i, 0, 0)), false);
        heights.push_back(item(list().count() - 1).height);
    }
    EXPECT_LE(list().imageBytes(), avatar.image().sizeInBytes() + 3 * pictureBytes);
    // The welcome notice, three released pictures, three kept.
    ASSERT_EQ(list().count(), 7);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(item(i).imagesReleased) << i;
        EXPECT_TRUE(item(i).picture.isEmpty()) << i;
        EXPECT_EQ(item(i).height, heights[static_cast<size_t>(i - 1)]) << "nothing moves";
    }
    for (int i = 4; i <= 6; ++i) {
        EXPECT_FALSE(item(i).imagesReleased) << i;
        EXPECT_FALSE(item(i).avatar.isEmpty()) << i;
    }
    // The avatar is shared: it is counted once, and kept while a kept item uses it.
    EXPECT_EQ(list().imageBytes(), avatar.image().sizeInBytes() + 3 * pictureBytes);
}

TEST_F(ChatMemoryTest, TheNewestItemKeepsItsPictureWhateverItWeighs) {
    list().SetLimits(ChatList::kMaxItems, ChatList::kDropBatch, 1);
    view_.AddPicture(QStringLiteral("a"), {}, Picture(300, 300, Qt::green), true);
    EXPECT_FALSE(item(1).picture.isEmpty());
    view_.AddText(QStringLiteral("b"), {}, QStringLiteral("hi"), false);
    EXPECT_TRUE(item(1).picture.isEmpty());
    EXPECT_EQ(list().imageBytes(), 0);
}

TEST_F(ChatMemoryTest, PastTheItemLimitTheOldestBatchGoesAndTheOrderStays) {
    list().SetLimits(10, 4, ChatList::kImageBudgetBytes);
    for (int i = 0; i < 12; ++i)
        view_.AddText(QStringLiteral("u"), {}, QString::number(i), false);
    // 13 items (the welcome notice first) passed 10 at the 11th: 4 went.
    ASSERT_EQ(list().count(), 9);
    for (int i = 0; i < list().count(); ++i)
        EXPECT_EQ(item(i).content, QString::number(i + 3));
    EXPECT_EQ(list().itemTop(0), 0);
    view_.ScrollToBottom();
    EXPECT_EQ(list().scrollBar()->value(), list().scrollBar()->maximum());
}

}  // namespace
}  // namespace vinylo::client::testing
