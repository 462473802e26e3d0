/*
 * Builds the settings panel's children at fixed positions, each under the object name a
 * SettingsFile row may give as its control; Bind then finds those controls by name and ties them
 * to ClientSettings in both directions. Open, Close and Toggle record where the panel is heading,
 * and SlideTo moves it by animating its position, sliding only when it is visible.
 */
#include "client/settings_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>

#include "client/client_settings.h"
#include "client/room_state.h"
#include "client/settings_file.h"
#include "ui/ipv4_address_box.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/skin.h"
#include "ui/skin_button.h"

namespace vinylo::client {
namespace {

using ui::Placed;

// Places a caption-font, demi-bold label in the dark accent colour under the given object name.
QLabel* Heading(QWidget* parent, const QString& name, QRect geometry, const QString& text) {
    auto* label = Placed(new QLabel(text, parent), name, geometry);
    QFont font = ui::skin::CaptionFont();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kAccentDark));
    return label;
}

// How long the panel takes to slide in or out: quick enough not to wait for.
constexpr int kSlideMs = 140;

// An edit box, or the address box, shows the text; what the user types
// becomes the setting. The address box shows what it can of the setting.
void BindText(QWidget* control, ClientSettings& settings, const SettingsFile::TextValue& value) {
    // Typing sets the setting through value.set, and the setting's changed signal writes back only
    // a text that differs from the box's, so the box's own edits are not set over it again.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText((settings.*value.get)());
        QObject::connect(edit, &QLineEdit::textChanged, &settings, value.set);
        QObject::connect(&settings, value.changed, edit, [edit](const QString& text) {
            if (edit->text() != text)
                edit->setText(text);
        });
    } else if (auto* box = qobject_cast<ui::Ipv4AddressBox*>(control)) {
        box->SetAddress((settings.*value.get)());
        QObject::connect(box, &ui::Ipv4AddressBox::addressEdited, &settings, value.set);
        QObject::connect(&settings, value.changed, box, [box](const QString& address) {
            if (box->Address() != address)
                box->SetAddress(address);
        });
    } else {
        // Q_ASSERT_X is compiled out in release builds, where such a row simply stays unbound.
        Q_ASSERT_X(false, "SettingsPanel", "a text setting on a control that edits no text");
    }
}

void BindTick(QWidget* control, ClientSettings& settings, const SettingsFile::TickValue& value) {
    auto* box = qobject_cast<QCheckBox*>(control);
    // The early return keeps release builds, where Q_ASSERT does nothing, from using a null box.
    Q_ASSERT(box);
    if (!box)
        return;
    box->setChecked((settings.*value.get)());
    QObject::connect(box, &QCheckBox::toggled, &settings, value.set);
    QObject::connect(&settings, value.changed, box, &QCheckBox::setChecked);
}

}  // namespace

SettingsPanel::SettingsPanel(ClientSettings& settings, RoomState& room, QWidget* parent)
    : QWidget(parent), slide_(new QPropertyAnimation(this, "pos", this)) {
    setObjectName(QStringLiteral("设置外形框"));
    // Starts at kClosedX with open_ false to match, so the first Toggle opens the panel.
    setGeometry(kClosedX, kTop, 184, 440);
    slide_->setDuration(kSlideMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);

    Heading(this, QStringLiteral("标签3"), QRect(13, 16, 72, 24), QStringLiteral("在线用户"));
    onlineUsers_ = Placed(new QListView(this), QStringLiteral("列表框1"), QRect(8, 41, 168, 120));
    onlineUsers_->setModel(&room.onlineUsers());
    onlineUsers_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    onlineUsers_->setTextElideMode(Qt::ElideRight);
    onlineUsers_->setUniformItemSizes(true);

    Heading(this, QStringLiteral("标签4"), QRect(13, 163, 72, 24), QStringLiteral("通用设置"));
    popupBox_ = Placed(new QCheckBox(QStringLiteral("是否弹窗"), this),
                       QStringLiteral("是否弹窗选择框"), QRect(15, 188, 71, 24));
    Heading(this, QStringLiteral("标签6"), QRect(13, 213, 97, 24), QStringLiteral("昵称修改"));
    nicknameEdit_ =
        Placed(new QLineEdit(this), QStringLiteral("姓名编辑框"), QRect(15, 239, 151, 30));
    Heading(this, QStringLiteral("标签5"), QRect(13, 274, 72, 24), QStringLiteral("IP设置"));
    ipBox_ =
        Placed(new ui::Ipv4AddressBox(this), QStringLiteral("IP编辑框"), QRect(15, 302, 151, 30));
    portEdit_ = Placed(new QLineEdit(this), QStringLiteral("端口"), QRect(15, 337, 56, 30));
    connectAtStart_ = Placed(new QCheckBox(QStringLiteral("启动连接"), this),
                             QStringLiteral("启动连接选择框"), QRect(85, 339, 71, 24));
    connectButton_ = Placed(new ui::SkinButton(QStringLiteral("连接服务端"), this),
                            QStringLiteral("连接服务端"), QRect(15, 373, 151, 32));
    auto* version = Placed(new QLabel(QStringLiteral("Vinylo客户端 V3.0"), this),
                           QStringLiteral("透明标签5"), QRect(14, 408, 152, 26));
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kQuietText));
    // Bind must come after every control is created, since it looks them up by object name; a name
    // that differs from its row's control string trips the assert.
    Bind(settings);
}

void SettingsPanel::Bind(ClientSettings& settings) {
    for (const SettingsFile::Setting& setting : SettingsFile::Settings()) {
        if (!setting.control)
            continue;
        // findChild searches all descendants, not only direct children.
        auto* control = findChild<QWidget*>(QString::fromUtf16(setting.control));
        Q_ASSERT(control);
        if (const auto* text = std::get_if<SettingsFile::TextValue>(&setting.value))
            BindText(control, settings, *text);
        else if (const auto* tick = std::get_if<SettingsFile::TickValue>(&setting.value))
            BindTick(control, settings, *tick);
    }
}

void SettingsPanel::Open() {
    // open_ changes before the slide starts, so Toggle follows where the panel is heading, even
    // halfway through a slide.
    open_ = true;
    SlideTo(kOpenX);
}

void SettingsPanel::Close() {
    open_ = false;
    SlideTo(kClosedX);
}

void SettingsPanel::Toggle() {
    if (open_)
        Close();
    else
        Open();
}

void SettingsPanel::SlideTo(int x) {
    // Stopping first makes pos() the point reached so far: a Close at x = 450 during an opening
    // slide animates from 450 to 580 rather than jumping.
    slide_->stop();
    // A hidden panel, or one already at x, is moved at once with no animation.
    if (!isVisible() || this->x() == x) {
        move(x, kTop);
        return;
    }
    slide_->setStartValue(pos());
    slide_->setEndValue(QPoint(x, kTop));
    slide_->start();
}

void SettingsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::kPanel);
    painter.setPen(ui::palette::kBorder);
    // A left edge and a bottom edge are drawn; height() - 1 keeps the bottom line inside the
    // widget.
    painter.drawLine(0, 0, 0, height());
    painter.drawLine(0, height() - 1, width(), height() - 1);
    // Soft divisions between the groups.
    painter.setPen(ui::palette::kDivider);
    // Each divider sits one pixel above a heading: 162 above 通用设置 at 163, 212 above 昵称修改 at 213,
    // 273 above IP设置 at 274.
    for (int y : {162, 212, 273})
        painter.drawLine(10, y, width() - 10, y);
}

}  // namespace vinylo::client
