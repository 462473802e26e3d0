// The settings file (e.ini) on any bytes, as start-up reads it and the
// closing save writes it. Every value read is bounded; the models take each
// text as read and the check boxes only from "真" or "假"; the save over the
// very file read keeps every text as it was (as far as GBK carries it) and the
// check boxes as ticked, and the rest of the file reads as before.
#include <cstdint>
#include <string_view>

#include <QString>

#include "client/client_settings.h"
#include "client/room_state.h"
#include "client/settings_file.h"
#include "platform/gbk_text.h"
#include "platform/ini_profile.h"
#include "tests/fuzz/fuzz_check.h"

using namespace vinylo::client;
using vinylo::fuzz::Check;
using vinylo::platform::FromGbk;
using vinylo::platform::IniProfile;
using vinylo::platform::ToGbk;

namespace {

// The text as the file can carry it.
QString Carried(const QString& text) {
    return FromGbk(ToGbk(text));
}

// The check box after start-up: "真" ticks it, "假" clears it, anything else
// leaves it as it was.
bool Ticked(const QString& value, bool before) {
    if (value == QString::fromUtf16(ClientSettings::kTrue))
        return true;
    if (value == QString::fromUtf16(ClientSettings::kFalse))
        return false;
    return before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const IniProfile file = IniProfile::FromBytes(input);
    const SettingsFile::Values read = SettingsFile::Read(file);
    for (const QString& value : read.texts())
        Check(value.size() <= SettingsFile::kMaxValueChars, "a value past the bound");
    const auto of = [](const SettingsFile::Values& values, const char16_t* key) {
        return values.Of(key);
    };

    ClientSettings settings;
    RoomState room;
    const bool popupBefore = settings.popupTicked();
    const bool connectBefore = settings.connectAtStartTicked();
    SettingsFile::Apply(read, settings, room);
    Check(settings.serverIp() == of(read, SettingsFile::kIpKey) &&
              settings.serverPort() == of(read, SettingsFile::kPortKey) &&
              settings.nickname() == of(read, SettingsFile::kNicknameKey) &&
              settings.avatarUrl() == of(read, SettingsFile::kAvatarKey) &&
              room.announcement() == of(read, SettingsFile::kAnnouncementKey) &&
              settings.popupAtStart() == of(read, SettingsFile::kPopupKey),
          "the models took other texts than were read");
    Check(settings.popupTicked() == Ticked(of(read, SettingsFile::kPopupKey), popupBefore),
          "the pop-up box");
    Check(settings.connectAtStartTicked() ==
              Ticked(of(read, SettingsFile::kConnectAtStartKey), connectBefore),
          "the connect-at-start box");
    const QString searchEndpoint = of(read, SettingsFile::kSearchEndpointKey);
    Check(settings.searchEndpointExplicit() == !searchEndpoint.isEmpty(),
          "the search address set or not");
    if (!searchEndpoint.isEmpty())
        Check(settings.searchEndpoint() == searchEndpoint, "the search address");

    IniProfile saved = file;
    SettingsFile::Write(saved, settings, room, SettingsFile::ConnectKey::AtStart);
    const IniProfile reread = IniProfile::FromBytes(saved.ToBytes());
    const SettingsFile::Values again = SettingsFile::Read(reread);
    for (const char16_t* key : {SettingsFile::kIpKey, SettingsFile::kPortKey,
                                SettingsFile::kNicknameKey, SettingsFile::kAvatarKey,
                                SettingsFile::kAnnouncementKey, SettingsFile::kSearchEndpointKey})
        Check(of(again, key) == Carried(of(read, key)), "a text changed by the save");
    const auto truth = [](bool ticked) {
        return QString::fromUtf16(ticked ? ClientSettings::kTrue : ClientSettings::kFalse);
    };
    Check(of(again, SettingsFile::kPopupKey) == truth(settings.popupTicked()),
          "the pop-up box saved");
    Check(of(again, SettingsFile::kConnectAtStartKey) == truth(settings.connectAtStartTicked()),
          "the connect-at-start box saved");

    // Keys the save does not write read as they did.
    const QString section = QString::fromUtf16(SettingsFile::kSection);
    for (const QString& key :
         {QString::fromUtf16(SettingsFile::kNamesShownKey), QStringLiteral("Other"), QString()}) {
        Check(reread.ReadString(section, key) == file.ReadString(section, key),
              "a key the save does not write changed");
    }
    return 0;
}
