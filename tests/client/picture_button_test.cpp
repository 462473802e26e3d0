// The picture button: a chosen file goes to the LAN catalogue's picture
// store and everyone sees it by the address the catalogue gives.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "catalog/catalog_service.h"
#include "catalog/picture_store.h"
#include "catalog/song_library.h"
#include "client/outgoing_chat.h"
#include "tests/client/room_fixture.h"
#include "ui/image_button.h"

namespace vinylo::client::testing {
namespace {

using vinylo::testing::MessageBoxRecorder;

// Adds a real catalogue to the room: a song library over an empty music folder, a picture store
// and the HTTP service on a free port. Clients get the service's base address through Join.
class PictureButtonTest : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        ASSERT_TRUE(temp_.isValid());
        QDir(temp_.path()).mkpath(QStringLiteral("music"));
        library_ = std::make_unique<catalog::SongLibrary>(
            (temp_.path() + QStringLiteral("/music")).toStdString());
        // The spy is made before Rescan, so a `scanned` emitted at once is not missed. The wait
        // then makes sure the library is scanned before the service is built over it.
        QSignalSpy scanned(library_.get(), &catalog::SongLibrary::scanned);
        library_->Rescan();
        ASSERT_TRUE(scanned.wait(kDeadlineMs));
        pictures_ = std::make_unique<catalog::PictureStore>(
            temp_.path() + QStringLiteral("/pictures"), 64 << 20);
        catalog_ = std::make_unique<catalog::CatalogService>(*library_, *pictures_,
                                                             catalog::CatalogService::Options{});
        // Port 0 lets the service choose a free port; port() reports the chosen one for
        // catalogBase_.
        ASSERT_TRUE(catalog_->Start("127.0.0.1", 0));
        catalogBase_ = QStringLiteral("http://127.0.0.1:%1").arg(catalog_->port());
    }
    // The clients are destroyed first, while the catalogue is still running.
    void TearDown() override {
        clients_.clear();
        catalog_->Stop();
    }

    // A failed open is only recorded; the path is still returned. The bytes are written when the
    // QFile closes at the end of this scope.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = temp_.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Chooses `path` in the picture button's dialog, as a user would.
    static void Choose(TestClient& client, const QString& path) {
        // The click must leave the dialog reachable through fileDialog(). An ASSERT failure here
        // leaves only this helper, not the test.
        QTest::mouseClick(client.chat().pictureButton(), Qt::LeftButton);
        QFileDialog* dialog = client.instance->outgoing().fileDialog();
        ASSERT_NE(dialog, nullptr);
        // The designed filter: its description as it stands, its patterns.
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList{QStringLiteral(
                      "图片文件(*.jpg;*.bmp;*.png;*.gif) (*.jpg *.bmp *.png *.gif)")});
        dialog->selectFile(path);
        // A direct invocation of accept runs the selection handling at once, without waiting for
        // the dialog's own event loop.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    }

    QTemporaryDir temp_;
    std::unique_ptr<catalog::SongLibrary> library_;
    std::unique_ptr<catalog::PictureStore> pictures_;
    std::unique_ptr<catalog::CatalogService> catalog_;
    QString catalogBase_;
};

TEST_F(PictureButtonTest, AChosenPictureReachesEveryoneThroughTheCatalogue) {
    TestClient& ming = Join(QStringLiteral("小明"), catalogBase_);
    TestClient& jie = Join(QStringLiteral("阿杰"), catalogBase_);
    // Taken before anything is sent, so the wait below counts only the picture's entry.
    const int from = jie.count();
    QSignalSpy shared(&ming.instance->outgoing(), &OutgoingChat::pictureFileSent);
    Choose(ming, WriteFile(QStringLiteral("beach.png"), PngOf(Qt::cyan, QSize(320, 240))));
    ASSERT_TRUE(shared.wait(kDeadlineMs));
    // The signal's first argument reports whether sharing succeeded.
    EXPECT_TRUE(shared[0][0].toBool());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return jie.count() == from + 1 && !jie.last().picture.isEmpty(); }, kDeadlineMs));
    EXPECT_EQ(jie.last().nickname, QStringLiteral("小明"));
    // Reading a pixel proves that jie decoded the picture fetched from the catalogue, not just
    // that a link arrived.
    EXPECT_EQ(jie.last().picture.image().pixelColor(10, 10), QColor(Qt::cyan));
    EXPECT_TRUE(MessageBoxRecorder::Shown().empty());
}

// Three cases in order: bytes that are not a picture, a stopped catalogue, and a cancelled dialog.
TEST_F(PictureButtonTest, NoPictureOrNoCatalogueSaysSoAndACancelSendsNothing) {
    TestClient& ming = Join(QStringLiteral("小明"), catalogBase_);
    QSignalSpy shared(&ming.instance->outgoing(), &OutgoingChat::pictureFileSent);
    Choose(ming, WriteFile(QStringLiteral("notes.png"), QByteArray("not a picture at all")));
    ASSERT_TRUE(shared.wait(kDeadlineMs));
    EXPECT_FALSE(shared[0][0].toBool());
    ASSERT_EQ(MessageBoxRecorder::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxRecorder::Shown()[0].text, QStringLiteral("发送失败！"));
    EXPECT_EQ(MessageBoxRecorder::Shown()[0].caption, QStringLiteral("错误！"));

    // With the service stopped, a valid PNG still fails. Clearing the recorder makes the size
    // check count only this failure's box.
    catalog_->Stop();
    MessageBoxRecorder::Clear();
    Choose(ming, WriteFile(QStringLiteral("fine.png"), PngOf(Qt::red)));
    ASSERT_TRUE(shared.wait(kDeadlineMs));
    EXPECT_FALSE(shared[1][0].toBool());
    EXPECT_EQ(MessageBoxRecorder::Shown().size(), 1u);

    // A cancelled dialog: nothing is uploaded, nothing is said.
    MessageBoxRecorder::Clear();
    QTest::mouseClick(ming.chat().pictureButton(), Qt::LeftButton);
    // Rejecting stands for the user cancelling the dialog.
    ming.instance->outgoing().fileDialog()->reject();
    const int before = ming.count();
    ming.Type(QStringLiteral("之后"));
    ming.PressEnter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ming.count() == before + 1; }, kDeadlineMs));
    EXPECT_EQ(ming.last().content, QStringLiteral("之后"));
    // Still two emissions: the cancel produced no pictureFileSent, and the typed chat line shows
    // the client kept working.
    EXPECT_EQ(shared.count(), 2);
    EXPECT_TRUE(MessageBoxRecorder::Shown().empty());
}

}  // namespace
}  // namespace vinylo::client::testing
