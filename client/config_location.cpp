/*
 * Chooses the settings folder from the given sources in a fixed order of precedence and joins the
 * two file names onto it.
 */
#include "client/config_location.h"

#include <QDir>
#include <QFileInfo>

namespace vinylo::client {

ConfigLocation ConfigLocation::Resolve(const Sources& sources) {
    // A relative --config-dir is resolved against the current directory.
    if (!sources.configDir.isEmpty())
        return ConfigLocation(QDir(sources.configDir).absolutePath());
    const QString portable =
        QDir(sources.programDir).filePath(QString::fromUtf16(kSettingsFileName));
    // The emptiness test matters: QDir of an empty path is the current directory, which would
    // otherwise be checked for e.ini.
    if (!sources.programDir.isEmpty() && QFileInfo(portable).isFile())
        return ConfigLocation(QDir(sources.programDir).absolutePath());
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory
    // rules say.
    const QString base = QDir::isAbsolutePath(sources.xdgConfigHome)
                             ? sources.xdgConfigHome
                             : QDir(sources.home).filePath(QStringLiteral(".config"));
    // Example: with XDG_CONFIG_HOME unset and HOME /home/u, the result is /home/u/.config/vinylo;
    // cleanPath turns "/x/" + vinylo into /x/vinylo.
    return ConfigLocation(QDir::cleanPath(QDir(base).filePath(QString::fromUtf16(kFolderName))));
}

ConfigLocation::ConfigLocation(QString dir) : dir_(std::move(dir)) {}

// Only joins the paths; it does not check that the folder or the files exist.
QString ConfigLocation::settingsPath() const {
    return QDir(dir_).filePath(QString::fromUtf16(kSettingsFileName));
}

QString ConfigLocation::songsPath() const {
    return QDir(dir_).filePath(QString::fromUtf16(kSongsFileName));
}

}  // namespace vinylo::client
