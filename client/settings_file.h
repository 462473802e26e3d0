#pragma once

#include <QString>

#include "platform/ini_profile.h"

namespace vinylo::client {

class ClientSettings;
class RoomState;

// The user's settings as e.ini keeps them: section "Wind", GBK text, truth
// values "真" and "假". Files written by the Windows program read as they
// are, and it reads ours.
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

    // Every key as read, in the order start-up reads them. A missing key
    // reads as the empty text.
    struct Values {
        QString ip;
        QString port;
        QString nickname;
        QString avatarUrl;
        QString announcement;
        QString popup;
        QString connectAtStart;
        QString searchEndpoint;
    };

    // Which key the connect-at-start box is written under.
    enum class ConnectKey { AtStart, NamesShown };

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
};

}  // namespace vinylo::client
