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
    history().SetLimits(ChatHistory::kMaxItems, ChatHistory::kDropBatch,
                        avatar.image().sizeInBytes() + 3 * pictureBytes);
    std::vector<int> heights;
    for (int i = 0; i < 6; ++i) {
        view_.AddPicture(QStringLiteral("阿杰"), avatar, Picture(200, 150, QColor(i, 0, 0)), false);
        heights.push_back(item(list().count() - 1).height);
    }
    EXPECT_LE(history().imageBytes(), avatar.image().sizeInBytes() + 3 * pictureBytes);
    // The welcome notice, three released pictures, three kept.
    ASSERT_EQ(list().count(), 7);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(entry(i).imagesReleased) << i;
        EXPECT_TRUE(entry(i).picture.isEmpty()) << i;
        EXPECT_EQ(item(i).height, heights[static_cast<size_t>(i - 1)]) << "nothing moves";
    }
    for (int i = 4; i <= 6; ++i) {
        EXPECT_FALSE(entry(i).imagesReleased) << i;
        EXPECT_FALSE(entry(i).avatar.isEmpty()) << i;
    }
    // The avatar is shared: it is counted once, and kept while a kept item uses it.
    EXPECT_EQ(history().imageBytes(), avatar.image().sizeInBytes() + 3 * pictureBytes);
}

TEST_F(ChatMemoryTest, OneBudgetForWhatEntriesShowAndWhatIsKeptByAddress) {
    const platform::DecodedImage avatar = Picture(40, 40, Qt::red);
    const platform::DecodedImage spare = Picture(200, 150, Qt::yellow);
    const qint64 pictureBytes = spare.image().sizeInBytes();
    history().SetLimits(ChatHistory::kMaxItems, ChatHistory::kDropBatch,
                        avatar.image().sizeInBytes() + 2 * pictureBytes);
    // An image kept by address and shown by an entry is counted once.
    history().Remember("a:http://127.0.0.1/me.png", avatar);
    history().Remember("p:http://127.0.0.1/spare.png", spare);
    view_.AddPicture(QStringLiteral("阿杰"), avatar, Picture(200, 150, Qt::blue), false);
    EXPECT_EQ(history().imageBytes(), avatar.image().sizeInBytes() + 2 * pictureBytes);

    // Past the budget the image no entry shows goes first; the entries keep theirs.
    view_.AddPicture(QStringLiteral("阿杰"), avatar, Picture(200, 150, Qt::green), false);
    EXPECT_TRUE(history().Cached("p:http://127.0.0.1/spare.png").isEmpty());
    EXPECT_FALSE(history().Cached("a:http://127.0.0.1/me.png").isEmpty());
    EXPECT_FALSE(entry(1).imagesReleased);
    EXPECT_FALSE(entry(2).imagesReleased);

    // Then the oldest entry lets go of its picture; the avatar stays kept by
    // its address for the lines to come.
    view_.AddPicture(QStringLiteral("阿杰"), avatar, Picture(200, 150, Qt::cyan), false);
    EXPECT_TRUE(entry(1).imagesReleased);
    EXPECT_FALSE(entry(3).imagesReleased);
    EXPECT_FALSE(history().Cached("a:http://127.0.0.1/me.png").isEmpty());
    EXPECT_EQ(history().imageBytes(), avatar.image().sizeInBytes() + 2 * pictureBytes);
}

TEST_F(ChatMemoryTest, TheNewestItemKeepsItsPictureWhateverItWeighs) {
    history().SetLimits(ChatHistory::kMaxItems, ChatHistory::kDropBatch, 1);
    view_.AddPicture(QStringLiteral("a"), {}, Picture(300, 300, Qt::green), true);
    EXPECT_FALSE(entry(1).picture.isEmpty());
    view_.AddText(QStringLiteral("b"), {}, QStringLiteral("hi"), false);
    EXPECT_TRUE(entry(1).picture.isEmpty());
    EXPECT_EQ(history().imageBytes(), 0);
}

TEST_F(ChatMemoryTest, PastTheItemLimitTheOldestBatchGoesAndTheOrderStays) {
    history().SetLimits(10, 4, ChatHistory::kImageBudgetBytes);
    for (int i = 0; i < 12; ++i)
        view_.AddText(QStringLiteral("u"), {}, QString::number(i), false);
    // 13 items (the welcome notice first) passed 10 at the 11th: 4 went.
    ASSERT_EQ(list().count(), 9);
    for (int i = 0; i < list().count(); ++i)
        EXPECT_EQ(entry(i).content, QString::number(i + 3));
    EXPECT_EQ(list().itemTop(0), 0);
    view_.ScrollToBottom();
    EXPECT_EQ(list().scrollBar()->value(), list().scrollBar()->maximum());
}

}  // namespace
}  // namespace vinylo::client::testing
