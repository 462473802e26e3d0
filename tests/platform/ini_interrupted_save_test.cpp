#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ini_profile.h"
#include "tests/platform/large_profile.h"

extern char** environ;

namespace vinylo::platform {
namespace {

std::string ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Whether the child has begun to write a file in the folder: a descriptor
// open for writing there, on a file that is no longer empty. (A save's
// temporary file may be an unnamed O_TMPFILE file: only the child's
// descriptors show it.)
bool WritingIn(pid_t child, const std::string& folder) {
    namespace fs = std::filesystem;
    const std::string proc = "/proc/" + std::to_string(child);
    std::error_code error;
    for (fs::directory_iterator fd(proc + "/fd", error), end; !error && fd != end;
         fd.increment(error)) {
        std::error_code linkError;
        const std::string file = fs::read_symlink(fd->path(), linkError).string();
        if (linkError || !file.starts_with(folder + "/"))
            continue;
        std::ifstream info(proc + "/fdinfo/" + fd->path().filename().string());
        std::string field;
        int flags = 0;
        while (info >> field && field != "flags:") {
        }
        info >> std::oct >> flags;
        struct stat status {};
        if ((flags & O_ACCMODE) != O_RDONLY && ::stat(fd->path().c_str(), &status) == 0 &&
            status.st_size > 0)
            return true;
    }
    return false;
}

// A child process saves a large profile in a loop; it is killed as soon as a
// save has begun to write. The file must then be the old one or the new one.
TEST(IniInterruptedSaveTest, AKilledSaveLeavesTheOldFileOrTheNewOneNeverAMix) {
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    const QString path = dir.filePath(QStringLiteral("gq.ini"));
    const std::string oldBytes = "[Wind]\r\nIP=127.0.0.1\r\n";
    const std::string newBytes =
        testing::WithLargeContent(IniProfile::FromBytes(oldBytes)).ToBytes();
    const QByteArray pathArgument = QFile::encodeName(path);
    const std::string folder = QFile::encodeName(dir.path()).toStdString();

    int interrupted = 0;
    for (int round = 0; round < 5; ++round) {
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files))
            QFile::remove(info.filePath());
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(oldBytes.data(), static_cast<qint64>(oldBytes.size()));
        old.close();

        char* argv[] = {const_cast<char*>(INI_SAVE_CHILD), const_cast<char*>(pathArgument.data()),
                        nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, INI_SAVE_CHILD, nullptr, nullptr, argv, environ), 0);
        while (!WritingIn(child, folder)) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the saving child ended";
            std::this_thread::yield();
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);

        const std::string now = ReadFile(path);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "a file of " << now.size() << " bytes";
        if (now == oldBytes)
            ++interrupted;  // killed during its first save
    }
    EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace vinylo::platform
