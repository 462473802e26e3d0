#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/ini_profile.h"

namespace vinylo::client {

class ClientSettings;
class RoomState;

// The user's settings as e.ini keeps them: section "Wind", GBK text, truth
// values "真" and "假". Files written by the Windows program read as they
// are, and it reads ours.
//
// Each key is one row of Settings(): what start-up does with its text, what
// the save writes, which control of the settings panel edits it and which
// command-line option sets it. Read, Apply, Write, the panel and the command
// line all go through that table.
class SettingsFile {
public:
    static constexpr char16_t kSection[] = u"Wind";
    static constexpr char16_t kIpKey[] = u"IP";
    static constexpr char16_t kPortKey[] = u"端口";
    static constexpr char16_t kNicknameKey[] = u"用户名";
    static constexpr char16_t kAvatarKey[] = u"头像";
    static constexpr char16_t kAnnouncementKey[] = u"公告";
    static constexpr char16_t kPopupKey[] = u"是否弹窗";
    static constexpr char16_t kConnectAtStartKey[] = u"是否打开启动";
    // Where the window system's close keeps the connect-at-start box; start-up
    // never reads it.
    static constexpr char16_t kNamesShownKey[] = u"昵称是否显示";
    // Our own addition: the song-search address when the user set one
    // explicitly. Absent, the client uses its default.
    static constexpr char16_t kSearchEndpointKey[] = u"搜索地址";

    // No value of a real settings file comes near this; a longer one is cut
    // so a damaged file cannot fill a label with megabytes of text.
    static constexpr qsizetype kMaxValueChars = 8192;

    // Which key the connect-at-start box is written under.
    enum class ConnectKey { AtStart, NamesShown };

    // A text of ClientSettings that a control shows and edits.
    struct TextValue {
        const QString& (ClientSettings::*get)() const;
        void (ClientSettings::*set)(const QString&);
        void (ClientSettings::*changed)(const QString&);
    };
    // A check box of ClientSettings.
    struct TickValue {
        bool (ClientSettings::*get)() const;
        void (ClientSettings::*set)(bool);
        void (ClientSettings::*changed)(bool);
    };

    // What a command-line option's value is: a text kept as given, or "yes"
    // or "no", kept as "真" or "假".
    enum class OptionKind { Text, Truth };

    struct Setting {
        const char16_t* key;
        // Start-up: puts the text read into the models. Null: start-up does
        // not read the key.
        void (*apply)(const QString& text, ClientSettings& settings, RoomState& room);
        // The save: the text to write under the key. Unset: the key is left
        // as it is in the file.
        std::optional<QString> (*save)(const ClientSettings& settings, const RoomState& room,
                                       ConnectKey connectKey);
        // The settings panel's control (its object name) that shows and edits
        // `value`; null: none.
        const char16_t* control = nullptr;
        std::variant<std::monostate, TextValue, TickValue> value = {};
        // The command-line option that writes the key ("--nickname"), what its
        // value looks like and what it is for; null: none.
        const char* option = nullptr;
        OptionKind optionKind = OptionKind::Text;
        const char* optionValueName = nullptr;
        const char* optionHelp = nullptr;
    };

    // Every key, in the order start-up reads them and the save writes them.
    static std::span<const Setting> Settings();
    // The row of `key`, or null.
    static const Setting* Find(QStringView key);
    // The row whose command-line option is `option`, or null.
    static const Setting* FindOption(QStringView option);

    // The text of every key start-up reads, as read. A missing key reads as
    // the empty text.
    class Values {
    public:
        // The text read under `key`; empty for a key start-up does not read.
        QString Of(QStringView key) const;
        // One text per row of Settings().
        const std::vector<QString>& texts() const { return texts_; }

    private:
        friend class SettingsFile;
        std::vector<QString> texts_;
    };

    static Values Read(const platform::IniProfile& profile);

    // Puts what was read into the models: every text as it is (an empty one
    // empties its control), the two pop-up and connect settings as read, and
    // each check box only when its value is "真" or "假". The search address
    // only when the file names one.
    static void Apply(const Values& values, ClientSettings& settings, RoomState& room);

    // Writes the keys in their designed order, the connect-at-start box under
    // `connectKey`, and the search address only when one is set.
    static void Write(platform::IniProfile& profile, const ClientSettings& settings,
                      const RoomState& room, ConnectKey connectKey);

    // A text given from outside the window (the command line) for one key.
    struct Given {
        const char16_t* key;
        QString text;
    };
    // Writes each given text under its key, in the order given; every other
    // line of the file stays as it was. A new server address brings the
    // catalogue's default avatar of that address along unless an avatar is
    // given too or the file names one of the user's own (an avatar that is
    // neither empty nor the default avatar of some address).
    static void WriteGiven(platform::IniProfile& profile, const std::vector<Given>& given);
    // WriteGiven on the file at `path` (created with its folder when
    // missing). False, with `error` saying why, when the file cannot be read
    // or written; the file is then as it was.
    static bool WriteGivenTo(const QString& path, const std::vector<Given>& given, QString& error);
};

}  // namespace vinylo::client
