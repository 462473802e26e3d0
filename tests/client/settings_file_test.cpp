// e.ini through the table of its keys: a file of every key reads and saves
// back to the same bytes, the save of fresh models has the designed order,
// the settings panel binds every control a key names, and settings given
// from outside the window change only their own lines.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "client/client_settings.h"
#include "client/room_state.h"
#include "client/settings_file.h"
#include "client/settings_panel.h"
#include "platform/ini_profile.h"
#include "protocol/gbk.h"
#include "ui/ipv4_address_box.h"

namespace vinylo::client {
namespace {

using platform::IniProfile;
using ConnectKey = SettingsFile::ConnectKey;

std::string Gbk(const std::string& utf8) {
    return protocol::Utf8ToGbk(utf8);
}

// Every key, with a comment, a key of someone else's, a blank line and
// another section around them.
const char kEveryKey[] =
    "; the jukebox at the party\r\n"
    "[Wind]\r\n"
    "IP=10.0.0.7\r\n"
    "端口=8000\r\n"
    "用户名=小明\r\n"
    "头像=http://10.0.0.7:8080/avatars/mine.png\r\n"
    "公告=今晚点歌\r\n"
    "是否弹窗=真\r\n"
    "是否打开启动=假\r\n"
    "昵称是否显示=假\r\n"
    "搜索地址=http://10.0.0.9:8080/music/so/\r\n"
    "Other=kept\r\n"
    "\r\n"
    "[Elsewhere]\r\n"
    "IP=1.2.3.4\r\n";

// Each pass loads the same bytes, applies them to fresh models, then writes them back and expects
// identical bytes. The check on the applied values comes first, so a failure tells a misread value
// apart from a misplaced line.
TEST(SettingsFileTest, AFileOfEveryKeySavesBackToTheSameBytes) {
    // kEveryKey already holds a line for both connect keys, so with either key chosen, Write must
    // rewrite the lines it owns in place and leave the other key's line, Other, the comment, the
    // blank line and [Elsewhere] untouched.
    for (const ConnectKey connectKey : {ConnectKey::AtStart, ConnectKey::NamesShown}) {
        SCOPED_TRACE(connectKey == ConnectKey::AtStart ? "close button" : "window system");
        // A fresh profile on each pass, so the second key's write never starts from the first
        // pass's output.
        const IniProfile file = IniProfile::FromBytes(Gbk(kEveryKey));
        ClientSettings settings;
        RoomState room;
        // Read turns the profile's lines into values, and Apply pushes them into both models; the
        // announcement lands on RoomState, not on ClientSettings.
        SettingsFile::Apply(SettingsFile::Read(file), settings, room);
        EXPECT_EQ(settings.serverIp(), QStringLiteral("10.0.0.7"));
        EXPECT_EQ(settings.avatarUrl(), QStringLiteral("http://10.0.0.7:8080/avatars/mine.png"));
        EXPECT_EQ(room.announcement(), QStringLiteral("今晚点歌"));
        EXPECT_TRUE(settings.popupTicked());
        EXPECT_TRUE(settings.BalloonsEnabled());
        EXPECT_FALSE(settings.connectAtStartTicked());
        EXPECT_EQ(settings.searchEndpoint(), QStringLiteral("http://10.0.0.9:8080/music/so/"));

        // Writing into a copy of the loaded profile, not an empty one, is what lets existing lines
        // keep their place. Equal bytes then prove every written value matches the value that was
        // read.
        IniProfile saved = file;
        SettingsFile::Write(saved, settings, room, connectKey);
        EXPECT_EQ(saved.ToBytes(), Gbk(kEveryKey));
    }
}

TEST(SettingsFileTest, ANewFileHasTheKeysInTheDesignedOrder) {
    ClientSettings settings;
    RoomState room;
    settings.SetServerIp(QStringLiteral("127.0.0.1"));
    settings.SetPopupTicked(true);
    room.SetAnnouncement(QStringLiteral("今晚点歌"));
    const std::string head =
        "[Wind]\r\n"
        "IP=127.0.0.1\r\n"
        "端口=800\r\n"
        "用户名=你的名字\r\n"
        "头像=http://127.0.0.1:8080/avatars/default.png\r\n"
        "公告=今晚点歌\r\n"
        "是否弹窗=真\r\n";
    // Each connect key adds exactly one line after the shared head, and the other key's line is
    // never written.
    struct Case {
        ConnectKey connectKey;
        std::string tail;
    };
    for (const Case& c : {Case{ConnectKey::AtStart, "是否打开启动=假\r\n"},
                          Case{ConnectKey::NamesShown, "昵称是否显示=假\r\n"}}) {
        // An empty profile each time, so the whole key order comes from Write.
        IniProfile file;
        SettingsFile::Write(file, settings, room, c.connectKey);
        EXPECT_EQ(file.ToBytes(), Gbk(head + c.tail));
    }
    // A search address set by the user comes last.
    settings.SetSearchEndpoint(QStringLiteral("http://10.0.0.9/so/"));
    // The earlier writes had no search-address line although the setting has a value, so only an
    // endpoint set through SetSearchEndpoint is saved, and it goes after the connect key.
    IniProfile file;
    SettingsFile::Write(file, settings, room, ConnectKey::AtStart);
    EXPECT_EQ(file.ToBytes(), Gbk(head + "是否打开启动=假\r\n搜索地址=http://10.0.0.9/so/\r\n"));
}

TEST(SettingsFileTest, ThePanelShowsAndEditsEveryValueAKeyGivesIt) {
    ClientSettings settings;
    RoomState room;
    SettingsPanel panel(settings, room, nullptr);
    // Counts the table entries that name a control. The final check pins that count at five, so
    // adding or dropping a bound key must update it.
    int bound = 0;
    for (const SettingsFile::Setting& setting : SettingsFile::Settings()) {
        if (!setting.control)
            continue;
        SCOPED_TRACE(QString::fromUtf16(setting.key).toStdString());
        // The control is found by object name, so the table's control string must equal the
        // widget's objectName.
        auto* control = panel.findChild<QWidget*>(QString::fromUtf16(setting.control));
        ASSERT_NE(control, nullptr) << "no control of that name";
        ++bound;
        if (const auto* text = std::get_if<SettingsFile::TextValue>(&setting.value)) {
            // A text control is either a plain QLineEdit or an Ipv4AddressBox, whose Address joins
            // its fields back into one dotted string.
            const auto shown = [control] {
                if (auto* edit = qobject_cast<QLineEdit*>(control))
                    return edit->text();
                return qobject_cast<ui::Ipv4AddressBox*>(control)->Address();
            };
            (settings.*text->set)(QStringLiteral("10.1.2.3"));
            EXPECT_EQ(shown(), QStringLiteral("10.1.2.3"));
            // The user types a digit at the end.
            auto* typed = qobject_cast<QLineEdit*>(control);
            if (!typed)
                typed = qobject_cast<ui::Ipv4AddressBox*>(control)->field(3);
            // The cursor goes to the end so that the typed digit is appended, not put in front.
            typed->setCursorPosition(typed->text().size());
            QTest::keyClicks(typed, QStringLiteral("9"));
            EXPECT_EQ((settings.*text->get)(), QStringLiteral("10.1.2.39"));
        } else {
            auto* box = qobject_cast<QCheckBox*>(control);
            ASSERT_NE(box, nullptr);
            const auto& tick = std::get<SettingsFile::TickValue>(setting.value);
            (settings.*tick.set)(true);
            EXPECT_TRUE(box->isChecked());
            // The box was ticked by the model a moment ago, so one click unticks it, and the
            // setting must read false through the table's getter.
            box->click();
            EXPECT_FALSE((settings.*tick.get)());
        }
    }
    EXPECT_EQ(bound, 5);
}

TEST(SettingsFileTest, GivenSettingsChangeOnlyTheirOwnLines) {
    using Given = std::vector<SettingsFile::Given>;
    // The IP and port pair used by most cases. Giving the IP is what lets a default avatar follow
    // the new address.
    const Given server{{SettingsFile::kIpKey, QStringLiteral("127.0.0.1")},
                       {SettingsFile::kPortKey, QStringLiteral("8000")}};
    const std::string followed = "头像=http://127.0.0.1:8080/avatars/default.png\r\n";
    struct Case {
        const char* name;
        std::string before;
        Given given;
        std::string after;
    };
    const Case cases[] = {
        {"a first start",
         "",
         {{SettingsFile::kNicknameKey, QStringLiteral("ming")},
          {SettingsFile::kPopupKey, QStringLiteral("真")},
          server[0],
          server[1],
          {SettingsFile::kConnectAtStartKey, QStringLiteral("真")}},
         "[Wind]\r\n用户名=ming\r\n是否弹窗=真\r\nIP=127.0.0.1\r\n端口=8000\r\n是否打开启动="
         "真\r\n" +
             followed},
        {"the default avatar follows the new address; the rest stays",
         "[Wind]\r\nIP=10.0.0.1\r\n端口=800\r\n用户名=小明\r\n"
         "头像=http://10.0.0.1:8080/avatars/default.png\r\nOther=x\r\n[More]\r\nIP=9.9.9.9\r\n",
         server,
         "[Wind]\r\nIP=127.0.0.1\r\n端口=8000\r\n用户名=小明\r\n" + followed +
             "Other=x\r\n[More]\r\nIP=9.9.9.9\r\n"},
        {"an empty avatar follows too", "[Wind]\r\n头像=\r\n", server,
         "[Wind]\r\n" + followed + "IP=127.0.0.1\r\n端口=8000\r\n"},
        {"a chosen avatar stays", "[Wind]\r\n头像=http://10.0.0.1:8080/avatars/mine.png\r\n",
         server,
         "[Wind]\r\n头像=http://10.0.0.1:8080/avatars/mine.png\r\nIP=127.0.0.1\r\n端口=8000\r\n"},
        {"the default avatar of a named host is a chosen one",
         "[Wind]\r\n头像=http://party.lan:8080/avatars/default.png\r\n", server,
         "[Wind]\r\n头像=http://party.lan:8080/avatars/default.png\r\nIP=127.0.0.1\r\n"
         "端口=8000\r\n"},
        {"an avatar given wins",
         "[Wind]\r\n头像=\r\n",
         {server[0], {SettingsFile::kAvatarKey, QStringLiteral("http://a/b.png")}},
         "[Wind]\r\n头像=http://a/b.png\r\nIP=127.0.0.1\r\n"},
        {"no new address: the avatar is left alone",
         "[Wind]\r\n头像=\r\n",
         {{SettingsFile::kNicknameKey, QStringLiteral("小明")}},
         "[Wind]\r\n头像=\r\n用户名=小明\r\n"},
    };
    // Each case starts from its own GBK profile, applies the given pairs and compares after
    // converting back to UTF-8, so the expected texts can be written readably. New keys are
    // appended in the order given, after the lines that already exist.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniProfile file = IniProfile::FromBytes(Gbk(c.before));
        SettingsFile::WriteGiven(file, c.given);
        EXPECT_EQ(protocol::GbkToUtf8(file.ToBytes()), c.after);
    }
}

}  // namespace
}  // namespace vinylo::client
