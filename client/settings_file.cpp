#include "client/settings_file.h"

#include "client/client_settings.h"
#include "client/room_state.h"
#include "platform/gbk_text.h"

namespace vinylo::client {
namespace {

QString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

QString ReadKey(const platform::IniProfile& profile, const char16_t* key) {
    return platform::CutToUnits(profile.ReadString(Text(SettingsFile::kSection), Text(key)),
                                SettingsFile::kMaxValueChars);
}

void WriteKey(platform::IniProfile& profile, const char16_t* key, const QString& value) {
    profile.WriteString(Text(SettingsFile::kSection), Text(key), value);
}

QString Truth(bool ticked) {
    return Text(ticked ? ClientSettings::kTrue : ClientSettings::kFalse);
}

// A check box follows "真" and "假" only; any other text leaves it alone.
template <typename Setter>
void Tick(const QString& value, ClientSettings& settings, Setter set) {
    if (value == Text(ClientSettings::kTrue))
        (settings.*set)(true);
    else if (value == Text(ClientSettings::kFalse))
        (settings.*set)(false);
}

}  // namespace

SettingsFile::Values SettingsFile::Read(const platform::IniProfile& profile) {
    Values values;
    values.ip = ReadKey(profile, kIpKey);
    values.port = ReadKey(profile, kPortKey);
    values.nickname = ReadKey(profile, kNicknameKey);
    values.avatarUrl = ReadKey(profile, kAvatarKey);
    values.announcement = ReadKey(profile, kAnnouncementKey);
    values.popup = ReadKey(profile, kPopupKey);
    values.connectAtStart = ReadKey(profile, kConnectAtStartKey);
    values.searchEndpoint = ReadKey(profile, kSearchEndpointKey);
    return values;
}

void SettingsFile::Apply(const Values& values, ClientSettings& settings, RoomState& room) {
    settings.SetServerIp(values.ip);
    settings.SetServerPort(values.port);
    settings.SetNickname(values.nickname);
    settings.SetAvatarUrl(values.avatarUrl);
    room.SetAnnouncement(values.announcement);
    settings.SetPopupAtStart(values.popup);
    Tick(values.popup, settings, &ClientSettings::SetPopupTicked);
    Tick(values.connectAtStart, settings, &ClientSettings::SetConnectAtStartTicked);
    if (!values.searchEndpoint.isEmpty())
        settings.SetSearchEndpoint(values.searchEndpoint);
}

void SettingsFile::Write(platform::IniProfile& profile, const ClientSettings& settings,
                         const RoomState& room, ConnectKey connectKey) {
    WriteKey(profile, kIpKey, settings.serverIp());
    WriteKey(profile, kPortKey, settings.serverPort());
    WriteKey(profile, kNicknameKey, settings.nickname());
    WriteKey(profile, kAvatarKey, settings.avatarUrl());
    WriteKey(profile, kAnnouncementKey, room.announcement());
    WriteKey(profile, kPopupKey, Truth(settings.popupTicked()));
    WriteKey(profile, connectKey == ConnectKey::AtStart ? kConnectAtStartKey : kNamesShownKey,
             Truth(settings.connectAtStartTicked()));
    // Only an address the user set: the followed default is no setting.
    if (settings.searchEndpointExplicit())
        WriteKey(profile, kSearchEndpointKey, settings.searchEndpoint());
}

}  // namespace vinylo::client
