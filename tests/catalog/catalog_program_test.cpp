/*
 * Tests the catalogue program from outside, in two ways. The argument parser is called directly.
 * The built binary is run as a child process. CatalogBinaryTest makes a library folder in a
 * temporary directory, starts the binary with QProcess, and reads its stderr bit by bit to find
 * status lines. It then talks to the binary over HTTP. One test edits a tag in place and sends
 * SIGHUP so the running server rescans. One deadline bounds every wait.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "catalog/catalog_arguments.h"
#include "platform/http_transfer.h"
#include "tests/catalog/song_files.h"

namespace vinylo::catalog {
namespace {

using ::testing::HasSubstr;
// Upper bound in milliseconds for each wait on the child process or its output, also used when
// stopping it in TearDown.
constexpr int kDeadlineMs = 60000;

TEST(CatalogArgumentsTest, ReadsTheOptionsAndRefusesTheRest) {
    // Puts a program name first, as a real command line has, so each case lists only its options.
    const auto parse = [](QStringList arguments) {
        return ParseCatalogArguments(QStringList{QStringLiteral("vinylo_catalog")} + arguments);
    };
    // Mixes both spellings, a separate value and --name=value; the public URL's trailing slash is
    // expected to be dropped.
    const auto full = parse(
        {QStringLiteral("--library"), QStringLiteral("/music"), QStringLiteral("--port=9000"),
         QStringLiteral("--data-dir"), QStringLiteral("/var/lib/x"), QStringLiteral("--public-url"),
         QStringLiteral("http://192.168.1.20:9000/"), QStringLiteral("--address=127.0.0.1"),
         QStringLiteral("--picture-cap-mb"), QStringLiteral("64")});
    ASSERT_TRUE(full.arguments) << full.error.toStdString();
    EXPECT_EQ(full.arguments->library, QStringLiteral("/music"));
    EXPECT_EQ(full.arguments->port, 9000);
    EXPECT_EQ(full.arguments->dataDir, QStringLiteral("/var/lib/x"));
    EXPECT_EQ(full.arguments->publicUrl, QStringLiteral("http://192.168.1.20:9000"));
    EXPECT_EQ(full.arguments->address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(full.arguments->pictureCapMiB, 64);

    // Only --library is given here, so every other field must come out at its default.
    const auto defaults = parse({QStringLiteral("--library=/music")});
    ASSERT_TRUE(defaults.arguments);
    EXPECT_EQ(defaults.arguments->port, 8080);
    EXPECT_EQ(defaults.arguments->address, QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(defaults.arguments->publicUrl.isEmpty());
    // --help alone is accepted without --library; arguments is dereferenced, so it must be set.
    EXPECT_TRUE(parse({QStringLiteral("--help")}).arguments->help);

    // Each list must be refused with a message: nothing at all, --library with no value, a port
    // above 65535, an https public URL, one with a path, a picture cap of 1, and an unknown
    // option.
    const QStringList refused[] = {
        {},
        {QStringLiteral("--library")},
        {QStringLiteral("--library=/m"), QStringLiteral("--port"), QStringLiteral("70000")},
        {QStringLiteral("--library=/m"), QStringLiteral("--public-url=https://x")},
        {QStringLiteral("--library=/m"), QStringLiteral("--public-url=http://x/path")},
        {QStringLiteral("--library=/m"), QStringLiteral("--picture-cap-mb=1")},
        {QStringLiteral("--library=/m"), QStringLiteral("--verbose")},
    };
    for (const QStringList& arguments : refused) {
        const auto parsed = parse(arguments);
        EXPECT_FALSE(parsed.arguments) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(parsed.error.isEmpty());
    }
}

// Runs the real binary at VINYLO_CATALOG_BINARY against a library folder inside a temporary
// directory that goes away with the fixture.
class CatalogBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        library_ = temp_.path().toStdString() + "/library";
        std::filesystem::create_directories(library_);
        // Keeps stdout and stderr apart so LineWith reads only stderr and --help output stays on
        // stdout.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
    }

    void TearDown() override {
        // Stops a server the test left running; on Unix terminate sends SIGTERM, and the wait
        // keeps the process from outliving the fixture.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(kDeadlineMs);
        }
    }

    void Run(const QStringList& arguments) {
        process_.start(QStringLiteral(VINYLO_CATALOG_BINARY), arguments);
        ASSERT_TRUE(process_.waitForStarted(kDeadlineMs));
    }

    // Port 0 lets the system pick a free port; the test learns the real one from the startup line.
    QStringList Serving() const {
        return {QStringLiteral("--library"),  QString::fromStdString(library_),
                QStringLiteral("--address"),  QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),     QStringLiteral("0"),
                QStringLiteral("--data-dir"), temp_.path() + QStringLiteral("/data")};
    }

    // Waits for a whole line holding `text` on stderr and returns it.
    std::string LineWith(const std::string& text) {
        std::string line;
        const bool found = QTest::qWaitFor(
            [&] {
                // Each poll appends whatever stderr has produced so far to errors_, which keeps
                // all of it; seen_ is where the last matched line ended, so the same line is never
                // matched twice.
                errors_ += process_.readAllStandardError().toStdString();
                const size_t at = errors_.find(text, seen_);
                // A match counts only once a newline follows it, so a half-written line is not
                // returned.
                const size_t end = at == std::string::npos ? at : errors_.find('\n', at);
                if (end == std::string::npos)
                    return false;
                // The line starts just after the previous newline; when there is none, rfind gives
                // npos and npos + 1 wraps to 0. For "a\nserving x\n" and "serving", at is 2, the
                // previous newline is 1, end is 11, giving substr(2, 9) = "serving x".
                line =
                    errors_.substr(errors_.rfind('\n', at) + 1, end - errors_.rfind('\n', at) - 1);
                seen_ = end;
                return true;
            },
            kDeadlineMs);
        // On a time-out the test fails with everything read so far, and the returned line is
        // empty.
        EXPECT_TRUE(found) << "no line with \"" << text << "\" in: " << errors_;
        return line;
    }

    // Posts the same form fields the client sends and returns only the body.
    std::string Search(int port, const std::string& words) const {
        platform::HttpTransferRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port) + "/music/so/";
        request.verb = "POST";
        request.body = "input=" + words + "&filter=name&type=qq&page=1";
        return platform::RunHttpTransfer(request, platform::HttpLimits{}).body;
    }

    QTemporaryDir temp_;
    std::string library_;
    QProcess process_;
    std::string errors_;
    size_t seen_ = 0;
};

TEST_F(CatalogBinaryTest, ServesItsLibraryAndRescansOnHangup) {
    // Two songs by one artist, so searching the artist's initials must find both.
    testing::WriteMp3(library_ + "/晴天.mp3", testing::SongTags{"晴天", "周杰伦", {}});
    testing::WriteWav(library_ + "/稻香.wav", testing::SongTags{"稻香", "周杰伦", {}});
    Run(Serving());
    const std::string started = LineWith("serving http://127.0.0.1:");
    EXPECT_THAT(started, HasSubstr("library " + std::filesystem::canonical(library_).native()));
    EXPECT_THAT(started, HasSubstr(", 2 songs"));
    const int port = std::stoi(started.substr(started.find("127.0.0.1:") + 10));
    EXPECT_EQ(nlohmann::json::parse(Search(port, "zjl"))["data"].size(), 2u);

    // Tags changed in place: only a rescan on request sees them.
    {
        // Opened without reading audio properties; the block closes the file, so the tag is on
        // disk before the signal is sent.
        TagLib::MPEG::File file((library_ + "/晴天.mp3").c_str(), false);
        file.ID3v2Tag(true)->setTitle(TagLib::String("晴天 (Live)", TagLib::String::UTF8));
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    ::kill(static_cast<pid_t>(process_.processId()), SIGHUP);
    EXPECT_THAT(LineWith("library rescanned"), HasSubstr(": 2 songs"));
    const auto answer = nlohmann::json::parse(Search(port, "live"));
    ASSERT_EQ(answer["data"].size(), 1u);
    EXPECT_EQ(answer["data"][0]["title"], "晴天 (Live)");
}

// Three runs reuse one QProcess, each waited out before the next starts: exit code 1 for a library
// that is not a folder, 2 for missing --library, and 0 for --help, whose usage goes to stdout.
TEST_F(CatalogBinaryTest, SaysWhyItCannotStart) {
    Run({QStringLiteral("--library"), temp_.path() + QStringLiteral("/missing")});
    ASSERT_TRUE(process_.waitForFinished(kDeadlineMs));
    EXPECT_EQ(process_.exitCode(), 1);
    EXPECT_THAT(process_.readAllStandardError().toStdString(), HasSubstr("is not a folder"));

    Run({QStringLiteral("--port"), QStringLiteral("8080")});
    ASSERT_TRUE(process_.waitForFinished(kDeadlineMs));
    EXPECT_EQ(process_.exitCode(), 2);
    EXPECT_THAT(process_.readAllStandardError().toStdString(), HasSubstr("--library is required"));

    Run({QStringLiteral("--help")});
    ASSERT_TRUE(process_.waitForFinished(kDeadlineMs));
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_THAT(process_.readAllStandardOutput().toStdString(), HasSubstr("--public-url URL"));
}

}  // namespace
}  // namespace vinylo::catalog
