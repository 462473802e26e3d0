/*
 * Checks where the client keeps its settings file e.ini and song file gq.ini, and how its command
 * line is read. A folder given on the command line wins. Otherwise a portable folder is used only
 * if it already holds e.ini, and failing that an absolute config root gets vinylo appended, while
 * a missing or relative root falls back to .config/vinylo under home. Argument parsing yields
 * either arguments or an error text, keeps settings in the order given, and refuses malformed or
 * unknown options.
 */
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
    // The file is created empty, so only its presence makes this folder a portable copy.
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
    // Each source set lists the given folder, the portable candidate, the config root and the home
    // folder, in that order. The bare folder with /cfg resolves to /cfg/vinylo. With no root, or
    // the relative root relative/cfg, it resolves to /home/xm/.config/vinylo. The trailing slash
    // in /cfg/ still yields /cfg/vinylo, not /cfg//vinylo.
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
        // Both file paths are the folder plus a fixed file name, so every case checks them against
        // the expected folder too.
        EXPECT_EQ(location.settingsPath(), c.dir + QStringLiteral("/e.ini"));
        EXPECT_EQ(location.songsPath(), c.dir + QStringLiteral("/gq.ini"));
    }
    // A relative --config-dir is taken from where the program starts.
    EXPECT_EQ(ConfigLocation::Resolve({QStringLiteral("rel"), {}, {}, home}).dir(),
              QDir::current().absoluteFilePath(QStringLiteral("rel")));
}

TEST(ClientArgumentsTest, ReadsTheConfigFolderAndRefusesTheRest) {
    const auto parse = [](QStringList arguments) {
        // The program name is prepended as the first argument, so each caller's list holds only
        // options.
        return ParseClientArguments(QStringList{QStringLiteral("vinylo_client")} + arguments);
    };
    // With no options the result still carries arguments, only with an empty config folder.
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
        // A refusal leaves arguments empty and gives a non-empty error: a missing value, an empty
        // value after '=' and an unknown option are all refused.
        EXPECT_FALSE(parse(refused).arguments);
        EXPECT_FALSE(parse(refused).error.isEmpty());
    }
}

TEST(ClientArgumentsTest, SettingsComeInTheOrderGivenAndBadValuesAreRefused) {
    const auto parse = [](QStringList arguments) {
        return ParseClientArguments(QStringList{QStringLiteral("vinylo_client")} + arguments);
    };
    const auto parsed = parse(
        {QStringLiteral("--nickname"), QStringLiteral("小明"),
         QStringLiteral("--server=127.0.0.1:8000"), QStringLiteral("--popup"), QStringLiteral("no"),
         QStringLiteral("--connect-at-start=yes"), QStringLiteral("--avatar"),
         QStringLiteral("http://a/b.png"), QStringLiteral("--search-url"),
         QStringLiteral("http://10.0.0.9/so/"), QStringLiteral("--write-settings")});
    ASSERT_TRUE(parsed.arguments) << parsed.error.toStdString();
    EXPECT_TRUE(parsed.arguments->writeSettingsOnly);
    QStringList given;
    for (const SettingsFile::Given& g : parsed.arguments->settings)
        given << QString::fromUtf16(g.key) + QLatin1Char('=') + g.text;
    // The server option becomes two entries, address then port, at the place where it was given.
    // The values yes and no become 真 and 假, and --write-settings sets a mode rather than adding an
    // entry.
    EXPECT_EQ(given,
              (QStringList{QStringLiteral("用户名=小明"), QStringLiteral("IP=127.0.0.1"),
                           QStringLiteral("端口=8000"), QStringLiteral("是否弹窗=假"),
                           QStringLiteral("是否打开启动=真"), QStringLiteral("头像=http://a/b.png"),
                           QStringLiteral("搜索地址=http://10.0.0.9/so/")}));
    EXPECT_FALSE(parse({}).arguments->writeSettingsOnly);
    EXPECT_TRUE(parse({}).arguments->settings.empty());

    // One character over kMaxValueChars, the shortest length that must be refused.
    const QString tooLong(SettingsFile::kMaxValueChars + 1, QLatin1Char('a'));
    for (const QStringList& refused : {
             // Refused in turn: a server without a port, an octet of 256, a host name, ports 0 and
             // 65536, a three-part address, a popup value other than yes or no, a missing value,
             // an empty nickname, an over-long nickname, and --write-settings with nothing to
             // write.
             QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1")},
             QStringList{QStringLiteral("--server=127.0.0.256:800")},
             QStringList{QStringLiteral("--server=party.lan:800")},
             QStringList{QStringLiteral("--server=1.2.3.4:0")},
             QStringList{QStringLiteral("--server=1.2.3.4:65536")},
             QStringList{QStringLiteral("--server=1.2.3:800")},
             QStringList{QStringLiteral("--popup"), QStringLiteral("maybe")},
             QStringList{QStringLiteral("--connect-at-start")},
             QStringList{QStringLiteral("--nickname=")},
             QStringList{QStringLiteral("--nickname"), tooLong},
             QStringList{QStringLiteral("--write-settings")},
         }) {
        // Trimmed to 60 characters so that the over-long nickname does not flood the trace.
        SCOPED_TRACE(refused.join(QLatin1Char(' ')).left(60).toStdString());
        const auto result = parse(refused);
        EXPECT_FALSE(result.arguments);
        EXPECT_FALSE(result.error.isEmpty());
    }

    // --help names every option.
    const QString usage = ClientUsage();
    for (const SettingsFile::Setting& setting : SettingsFile::Settings()) {
        // Settings that have no command-line option carry a null option and are skipped.
        if (setting.option) {
            EXPECT_TRUE(usage.contains(QLatin1String(setting.option))) << setting.option;
        }
    }
    EXPECT_TRUE(usage.contains(QStringLiteral("--server IP:PORT")));
    EXPECT_TRUE(usage.contains(QStringLiteral("--write-settings")));
}

}  // namespace
}  // namespace vinylo::client
