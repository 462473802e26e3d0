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
    for (const QString* value :
         {&read.ip, &read.port, &read.nickname, &read.avatarUrl, &read.announcement, &read.popup,
          &read.connectAtStart, &read.searchEndpoint})
        Check(value->size() <= SettingsFile::kMaxValueChars, "a value past the bound");

    ClientSettings settings;
    RoomState room;
    const bool popupBefore = settings.popupTicked();
    const bool connectBefore = settings.connectAtStartTicked();
    SettingsFile::Apply(read, settings, room);
    Check(settings.serverIp() == read.ip && settings.serverPort() == read.port &&
              settings.nickname() == read.nickname && settings.avatarUrl() == read.avatarUrl &&
              room.announcement() == read.announcement && settings.popupAtStart() == read.popup,
          "the models took other texts than were read");
    Check(settings.popupTicked() == Ticked(read.popup, popupBefore), "the pop-up box");
    Check(settings.connectAtStartTicked() == Ticked(read.connectAtStart, connectBefore),
          "the connect-at-start box");
    Check(settings.searchEndpointExplicit() == !read.searchEndpoint.isEmpty(),
          "the search address set or not");
    if (!read.searchEndpoint.isEmpty())
        Check(settings.searchEndpoint() == read.searchEndpoint, "the search address");

    IniProfile saved = file;
    SettingsFile::Write(saved, settings, room, SettingsFile::ConnectKey::AtStart);
    const IniProfile reread = IniProfile::FromBytes(saved.ToBytes());
    const SettingsFile::Values again = SettingsFile::Read(reread);
    Check(again.ip == Carried(read.ip) && again.port == Carried(read.port) &&
              again.nickname == Carried(read.nickname) &&
              again.avatarUrl == Carried(read.avatarUrl) &&
              again.announcement == Carried(read.announcement) &&
              again.searchEndpoint == Carried(read.searchEndpoint),
          "a text changed by the save");
    const auto truth = [](bool ticked) {
        return QString::fromUtf16(ticked ? ClientSettings::kTrue : ClientSettings::kFalse);
    };
    Check(again.popup == truth(settings.popupTicked()), "the pop-up box saved");
    Check(again.connectAtStart == truth(settings.connectAtStartTicked()),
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
