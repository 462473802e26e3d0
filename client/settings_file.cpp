/*
 * Keeps every e.ini key as one row of kSettings, whose apply and save functions are mostly
 * template instances over ClientSettings member pointers. Read pulls one text per row into Values
 * in table order, and Apply later hands each text to its row's apply, so a Values only makes sense
 * against this same table. Write asks each row's save for an optional text and skips keys with
 * none. WriteGiven writes texts from outside the window and may add a default avatar for a new
 * server address.
 */
#include "client/settings_file.h"

#include <algorithm>
#include <array>

#include "client/catalog_address.h"
#include "client/client_settings.h"
#include "client/room_state.h"
#include "platform/gbk_text.h"

namespace vinylo::client {
namespace {

using CS = ClientSettings;
using ConnectKey = SettingsFile::ConnectKey;
using Saved = std::optional<QString>;

QString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

QString Truth(bool ticked) {
    return Text(ticked ? CS::kTrue : CS::kFalse);
}

// A text of the user's values: read as it is, saved as it is.
template <auto Set>
void ApplyText(const QString& text, CS& settings, RoomState&) {
    (settings.*Set)(text);
}
// Always gives a value, so the key is written on every save, even when it is empty.
template <auto Get>
Saved SaveText(const CS& settings, const RoomState&, ConnectKey) {
    return (settings.*Get)();
}

// A check box follows "真" and "假" only; any other text leaves it alone.
template <auto Set>
void ApplyTick(const QString& text, CS& settings, RoomState&) {
    // Exact match only: "真 " or "true" changes nothing and keeps the box's previous state.
    if (text == Text(CS::kTrue))
        (settings.*Set)(true);
    else if (text == Text(CS::kFalse))
        (settings.*Set)(false);
}
template <auto Get>
Saved SaveTick(const CS& settings, const RoomState&, ConnectKey) {
    return Truth((settings.*Get)());
}

// The pop-up setting keeps the text as read (balloons come only with "真"
// read at start), and the box follows it.
void ApplyPopup(const QString& text, CS& settings, RoomState& room) {
    // The raw text is stored before the tick is set, so a value such as "是" is kept in the pop-up
    // setting even though it leaves the box alone.
    settings.SetPopupAtStart(text);
    ApplyTick<&CS::SetPopupTicked>(text, settings, room);
}

// The connect-at-start box goes under one of two keys, by how the program
// ends.
template <ConnectKey Under>
Saved SaveConnectBox(const CS& settings, const RoomState& room, ConnectKey connectKey) {
    // Two rows use this, one per key; with connectKey NamesShown the 是否打开启动 row returns nullopt
    // and keeps its file line, while the 昵称是否显示 row writes 真 or 假.
    if (connectKey != Under)
        return std::nullopt;
    return SaveTick<&CS::connectAtStartTicked>(settings, room, connectKey);
}

// The announcement lives in RoomState rather than ClientSettings, which is why every apply and
// save takes both models.
void ApplyAnnouncement(const QString& text, CS&, RoomState& room) {
    room.SetAnnouncement(text);
}
Saved SaveAnnouncement(const CS&, const RoomState& room, ConnectKey) {
    return room.announcement();
}

// Only an address the user set: the followed default is no setting.
void ApplySearchEndpoint(const QString& text, CS& settings, RoomState&) {
    if (!text.isEmpty())
        settings.SetSearchEndpoint(text);
}
Saved SaveSearchEndpoint(const CS& settings, const RoomState&, ConnectKey) {
    // Nullopt means no line is written, so the file's existing line stays and a followed default
    // is never written down.
    if (!settings.searchEndpointExplicit())
        return std::nullopt;
    return settings.searchEndpoint();
}

using Setting = SettingsFile::Setting;
using TextValue = SettingsFile::TextValue;
using TickValue = SettingsFile::TickValue;
using OptionKind = SettingsFile::OptionKind;

// Row order is the read and write order. Rows without control or value are not bound by the panel;
// the 昵称是否显示 row has no apply, so start-up reads nothing under it.
const std::array kSettings{
    Setting{.key = SettingsFile::kIpKey,
            .apply = ApplyText<&CS::SetServerIp>,
            .save = SaveText<&CS::serverIp>,
            .control = u"IP编辑框",
            .value = TextValue{&CS::serverIp, &CS::SetServerIp, &CS::serverIpChanged}},
    Setting{.key = SettingsFile::kPortKey,
            .apply = ApplyText<&CS::SetServerPort>,
            .save = SaveText<&CS::serverPort>,
            .control = u"端口",
            .value = TextValue{&CS::serverPort, &CS::SetServerPort, &CS::serverPortChanged}},
    Setting{.key = SettingsFile::kNicknameKey,
            .apply = ApplyText<&CS::SetNickname>,
            .save = SaveText<&CS::nickname>,
            .control = u"姓名编辑框",
            .value = TextValue{&CS::nickname, &CS::SetNickname, &CS::nicknameChanged},
            .option = "--nickname",
            .optionValueName = "NAME",
            .optionHelp = "the nickname shown with your chat lines"},
    Setting{.key = SettingsFile::kAvatarKey,
            .apply = ApplyText<&CS::SetAvatarUrl>,
            .save = SaveText<&CS::avatarUrl>,
            .option = "--avatar",
            .optionValueName = "URL",
            .optionHelp = "the avatar picture's address"},
    Setting{.key = SettingsFile::kAnnouncementKey,
            .apply = ApplyAnnouncement,
            .save = SaveAnnouncement},
    Setting{.key = SettingsFile::kPopupKey,
            .apply = ApplyPopup,
            .save = SaveTick<&CS::popupTicked>,
            .control = u"是否弹窗选择框",
            .value = TickValue{&CS::popupTicked, &CS::SetPopupTicked, &CS::popupTickedChanged},
            .option = "--popup",
            .optionKind = OptionKind::Truth,
            .optionValueName = "yes|no",
            .optionHelp = "notices in the notification area (是否弹窗)"},
    Setting{.key = SettingsFile::kConnectAtStartKey,
            .apply = ApplyTick<&CS::SetConnectAtStartTicked>,
            .save = SaveConnectBox<ConnectKey::AtStart>,
            .control = u"启动连接选择框",
            .value = TickValue{&CS::connectAtStartTicked, &CS::SetConnectAtStartTicked,
                               &CS::connectAtStartTickedChanged},
            .option = "--connect-at-start",
            .optionKind = OptionKind::Truth,
            .optionValueName = "yes|no",
            .optionHelp = "connect when the window opens (启动连接)"},
    Setting{.key = SettingsFile::kNamesShownKey,
            .apply = nullptr,
            .save = SaveConnectBox<ConnectKey::NamesShown>},
    Setting{.key = SettingsFile::kSearchEndpointKey,
            .apply = ApplySearchEndpoint,
            .save = SaveSearchEndpoint,
            .option = "--search-url",
            .optionValueName = "URL",
            .optionHelp = "where song searches go (default: the\n"
                          "catalogue on the server's machine)"},
};

QString ReadKey(const platform::IniProfile& profile, const char16_t* key) {
    // A value longer than kMaxValueChars is cut, so every text start-up reads stays within that
    // bound.
    return platform::CutToUnits(profile.ReadString(Text(SettingsFile::kSection), Text(key)),
                                SettingsFile::kMaxValueChars);
}

void WriteKey(platform::IniProfile& profile, const char16_t* key, const QString& value) {
    profile.WriteString(Text(SettingsFile::kSection), Text(key), value);
}

}  // namespace

std::span<const SettingsFile::Setting> SettingsFile::Settings() {
    return kSettings;
}

const SettingsFile::Setting* SettingsFile::Find(QStringView key) {
    const auto row = std::find_if(kSettings.begin(), kSettings.end(),
                                  [key](const Setting& setting) { return key == setting.key; });
    return row == kSettings.end() ? nullptr : &*row;
}

const SettingsFile::Setting* SettingsFile::FindOption(QStringView option) {
    const auto row =
        std::find_if(kSettings.begin(), kSettings.end(), [option](const Setting& setting) {
            // Rows with a null option are skipped before comparing; the option is compared as
            // Latin-1 text, so "--popup" finds the 是否弹窗 row.
            return setting.option && option == QLatin1String(setting.option);
        });
    return row == kSettings.end() ? nullptr : &*row;
}

QString SettingsFile::Values::Of(QStringView key) const {
    const Setting* setting = Find(key);
    if (!setting)
        return {};
    // texts_ runs parallel to kSettings, so the row's offset in the table is its index; at()
    // throws std::out_of_range for a Values that Read did not fill.
    return texts_.at(static_cast<std::size_t>(setting - kSettings.data()));
}

SettingsFile::Values SettingsFile::Read(const platform::IniProfile& profile) {
    Values values;
    values.texts_.reserve(kSettings.size());
    for (const Setting& setting : kSettings)
        values.texts_.push_back(setting.apply ? ReadKey(profile, setting.key) : QString());
    return values;
}

void SettingsFile::Apply(const Values& values, ClientSettings& settings, RoomState& room) {
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (kSettings[i].apply)
            kSettings[i].apply(values.texts_.at(i), settings, room);
    }
}

void SettingsFile::Write(platform::IniProfile& profile, const ClientSettings& settings,
                         const RoomState& room, ConnectKey connectKey) {
    for (const Setting& setting : kSettings) {
        // A nullopt from save skips the key, so lines such as the other connect key or an unset
        // search address stay as the file had them.
        if (const Saved text = setting.save(settings, room, connectKey))
            WriteKey(profile, setting.key, *text);
    }
}

void SettingsFile::WriteGiven(platform::IniProfile& profile, const std::vector<Given>& given) {
    const auto givenKey = [&given](const char16_t* key) {
        // Keys are compared by their text through QStringView, not by pointer, so a key equal to a
        // table constant matches even when it is a different array.
        return std::find_if(given.begin(), given.end(), [key](const Given& g) {
            return QStringView(g.key) == QStringView(key);
        });
    };
    // Every given text is written first, in order; when one key is given twice, the later text is
    // the one left in the file.
    for (const Given& g : given)
        WriteKey(profile, g.key, g.text);
    const auto ip = givenKey(kIpKey);
    // The avatar step runs only when an IP is given and no avatar is.
    if (ip == given.end() || givenKey(kAvatarKey) != given.end())
        return;
    // Read after the writes above, but the avatar key was not given, so this is the file's own
    // value.
    const QString avatar = ReadKey(profile, kAvatarKey);
    if (avatar.isEmpty() || IsDefaultAvatarUrl(avatar))
        WriteKey(profile, kAvatarKey, DefaultAvatarUrl(ip->text));
}

bool SettingsFile::WriteGivenTo(const QString& path, const std::vector<Given>& given,
                                QString& error) {
    platform::IniProfile profile = platform::IniProfile::Load(path);
    // Unreadable and too-large files stop here before anything is written; every other source goes
    // on to the write.
    switch (profile.source()) {
        case platform::IniProfile::Source::Unreadable:
            error = QStringLiteral("cannot read ") + path;
            return false;
        case platform::IniProfile::Source::TooLarge:
            error = path + QStringLiteral(" is too large to be a settings file");
            return false;
        default:
            break;
    }
    WriteGiven(profile, given);
    if (!profile.Save(path, platform::IniProfile::Folder::Create)) {
        error = QStringLiteral("could not write ") + path;
        return false;
    }
    return true;
}

}  // namespace vinylo::client
