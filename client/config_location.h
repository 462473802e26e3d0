#pragma once

#include <QString>

namespace vinylo::client {

// Where the client keeps e.ini (its settings) and gq.ini (the songs it
// requested). Both files always live in the same folder:
// - the folder given with --config-dir;
// - else the program's own folder when it already holds an e.ini (a copy
//   carried from machine to machine keeps its settings beside it);
// - else $XDG_CONFIG_HOME/vinylo ($HOME/.config/vinylo when that is unset
//   or not absolute), created when the files are first written.
class ConfigLocation {
public:
    static constexpr char16_t kSettingsFileName[] = u"e.ini";
    static constexpr char16_t kSongsFileName[] = u"gq.ini";
    static constexpr char16_t kFolderName[] = u"vinylo";

    struct Sources {
        QString configDir;      // --config-dir; empty: not given
        QString programDir;     // the folder the program runs from
        QString xdgConfigHome;  // $XDG_CONFIG_HOME
        QString home;           // $HOME
    };

    static ConfigLocation Resolve(const Sources& sources);
    explicit ConfigLocation(QString dir);

    const QString& dir() const { return dir_; }
    QString settingsPath() const;
    QString songsPath() const;

private:
    QString dir_;
};

}  // namespace vinylo::client
