#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "client/client_arguments.h"
#include "client/config_location.h"

namespace vinylo::client {
namespace {

TEST(ConfigLocationTest, TheGivenFolderThenAPortableCopyThenTheUsersConfiguration) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString portable = temp.filePath(QStringLiteral("portable"));
    const QString bare = temp.filePath(QStringLiteral("bare"));
    ASSERT_TRUE(QDir().mkpath(portable));
    ASSERT_TRUE(QDir().mkpath(bare));
    QFile settings(portable + QStringLiteral("/e.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.close();
    // A gq.ini alone makes no portable copy.
    QFile songs(bare + QStringLiteral("/gq.ini"));
    ASSERT_TRUE(songs.open(QIODevice::WriteOnly));
    songs.close();

    struct Case {
        ConfigLocation::Sources sources;
        QString dir;
    };
    const QString home = QStringLiteral("/home/xm");
    const Case cases[] = {
        {{temp.filePath(QStringLiteral("given")), portable, QStringLiteral("/cfg"), home},
         temp.filePath(QStringLiteral("given"))},
        {{{}, portable, QStringLiteral("/cfg"), home}, portable},
        {{{}, bare, QStringLiteral("/cfg"), home}, QStringLiteral("/cfg/vinylo")},
        {{{}, bare, {}, home}, QStringLiteral("/home/xm/.config/vinylo")},
        {{{}, bare, QStringLiteral("relative/cfg"), home},
         QStringLiteral("/home/xm/.config/vinylo")},
        {{{}, {}, QStringLiteral("/cfg/"), home}, QStringLiteral("/cfg/vinylo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.toStdString());
        const ConfigLocation location = ConfigLocation::Resolve(c.sources);
        EXPECT_EQ(location.dir(), c.dir);
        EXPECT_EQ(location.settingsPath(), c.dir + QStringLiteral("/e.ini"));
        EXPECT_EQ(location.songsPath(), c.dir + QStringLiteral("/gq.ini"));
    }
    // A relative --config-dir is taken from where the program starts.
    EXPECT_EQ(ConfigLocation::Resolve({QStringLiteral("rel"), {}, {}, home}).dir(),
              QDir::current().absoluteFilePath(QStringLiteral("rel")));
}

TEST(ClientArgumentsTest, ReadsTheConfigFolderAndRefusesTheRest) {
    const auto parse = [](QStringList arguments) {
        return ParseClientArguments(QStringList{QStringLiteral("vinylo_client")} + arguments);
    };
    EXPECT_TRUE(parse({}).arguments->configDir.isEmpty());
    EXPECT_EQ(
        parse({QStringLiteral("--config-dir"), QStringLiteral("/tmp/a")}).arguments->configDir,
        QStringLiteral("/tmp/a"));
    EXPECT_EQ(parse({QStringLiteral("--config-dir=/tmp/b")}).arguments->configDir,
              QStringLiteral("/tmp/b"));
    EXPECT_TRUE(parse({QStringLiteral("-h")}).arguments->help);
    for (const QStringList& refused :
         {QStringList{QStringLiteral("--config-dir")}, QStringList{QStringLiteral("--config-dir=")},
          QStringList{QStringLiteral("--verbose")}}) {
        EXPECT_FALSE(parse(refused).arguments);
        EXPECT_FALSE(parse(refused).error.isEmpty());
    }
}

}  // namespace
}  // namespace vinylo::client
