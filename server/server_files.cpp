/*
 * Works out where the server's settings file and per-port queue files live, from the XDG base
 * directory variables and the home directory, and reads the [rules] section of the settings file.
 * FromEnvironment only reads the variables and passes them to For, which builds the paths.
 * ReadIniRules turns the UTF-8 file into GBK for the INI reader and parses each known key,
 * collecting unreadable values in problems instead of failing.
 */
#include "server/server_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/gbk_text.h"
#include "platform/ini_profile.h"

namespace vinylo::server {
namespace {

// An empty or relative XDG value falls back to the home directory: Base("", "/home/a", ".config")
// gives "/home/a/.config".
QString Base(const QString& xdg, const QString& home, const char* fallback) {
    if (QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir(home).filePath(QLatin1String(fallback));
}

}  // namespace

ServerFiles ServerFiles::FromEnvironment() {
    return For(qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_STATE_HOME"),
               QDir::homePath());
}

ServerFiles ServerFiles::For(const QString& xdgConfigHome, const QString& xdgStateHome,
                             const QString& home) {
    const QString config = Base(xdgConfigHome, home, ".config");
    const QString state = Base(xdgStateHome, home, ".local/state");
    return {
        .configFile = QDir::cleanPath(config + QStringLiteral("/vinylo/server.ini")),
        .stateFolder = QDir::cleanPath(state + QStringLiteral("/vinylo")),
    };
}

QString ServerFiles::StateFile(quint16 port) const {
    // Port 7000 gives <stateFolder>/queue-7000.json.
    return QDir(stateFolder).filePath(QStringLiteral("queue-%1.json").arg(port));
}

IniRules ReadIniRules(const QString& path) {
    IniRules rules;
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return rules;
    // A file over kMaxBytes is refused unread and reported like one that cannot be opened, while a
    // missing file is no problem at all.
    if (file.size() > static_cast<qint64>(platform::IniProfile::kMaxBytes) ||
        !file.open(QIODevice::ReadOnly)) {
        rules.problems << QStringLiteral("%1 cannot be read").arg(path);
        return rules;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The INI layer reads GBK; GB18030 carries every character of the UTF-8 text.
    const platform::IniProfile ini =
        platform::IniProfile::FromBytes(platform::ToGbk(QString::fromUtf8(bytes)));
    const QString section = QStringLiteral("rules");
    const auto read = [&](const char* key, auto parse, auto& target) {
        const QString text = ini.ReadString(section, QLatin1String(key));
        // A key set to nothing counts as unset and is not named as a problem.
        if (text.isEmpty())
            return;
        if (const auto value = parse(text))
            target = *value;
        else
            rules.problems << QStringLiteral("%1: %2 = %3 does not read; left out")
                                  .arg(path, QLatin1String(key), text);
    };
    read("vote-skip", ParseVoteSkip, rules.choices.voteSkip);
    read("fair-queue", ParseSwitch, rules.choices.fairQueue);
    read("no-repeat", ParseNoRepeat, rules.choices.noRepeat);
    read("keep_queue", ParseSwitch, rules.keepQueue);
    // Read after keep_queue, so when both spellings read, keep-queue wins.
    read("keep-queue", ParseSwitch, rules.keepQueue);
    return rules;
}

}  // namespace vinylo::server
