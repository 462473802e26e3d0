#include "client/settings_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>

#include "client/client_settings.h"
#include "client/room_state.h"
#include "ui/ipv4_address_box.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/skin.h"
#include "ui/skin_button.h"

namespace vinylo::client {
namespace {

using ui::Placed;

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

}  // namespace

SettingsPanel::SettingsPanel(ClientSettings& settings, RoomState& room, QWidget* parent)
    : QWidget(parent), slide_(new QPropertyAnimation(this, "pos", this)) {
    setObjectName(QStringLiteral("设置外形框"));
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
    Bind(settings);
}

void SettingsPanel::Bind(ClientSettings& settings) {
    nicknameEdit_->setText(settings.nickname());
    connect(nicknameEdit_, &QLineEdit::textChanged, &settings, &ClientSettings::SetNickname);
    connect(&settings, &ClientSettings::nicknameChanged, nicknameEdit_,
            [this](const QString& text) {
                if (nicknameEdit_->text() != text)
                    nicknameEdit_->setText(text);
            });

    portEdit_->setText(settings.serverPort());
    connect(portEdit_, &QLineEdit::textChanged, &settings, &ClientSettings::SetServerPort);
    connect(&settings, &ClientSettings::serverPortChanged, portEdit_, [this](const QString& text) {
        if (portEdit_->text() != text)
            portEdit_->setText(text);
    });

    // The box shows what it can of the setting; what the user types becomes
    // the setting.
    ipBox_->SetAddress(settings.serverIp());
    connect(ipBox_, &ui::Ipv4AddressBox::addressEdited, &settings, &ClientSettings::SetServerIp);
    connect(&settings, &ClientSettings::serverIpChanged, ipBox_, [this](const QString& ip) {
        if (ipBox_->Address() != ip)
            ipBox_->SetAddress(ip);
    });

    popupBox_->setChecked(settings.popupTicked());
    connect(popupBox_, &QCheckBox::toggled, &settings, &ClientSettings::SetPopupTicked);
    connect(&settings, &ClientSettings::popupTickedChanged, popupBox_, &QCheckBox::setChecked);

    connectAtStart_->setChecked(settings.connectAtStartTicked());
    connect(connectAtStart_, &QCheckBox::toggled, &settings,
            &ClientSettings::SetConnectAtStartTicked);
    connect(&settings, &ClientSettings::connectAtStartTickedChanged, connectAtStart_,
            &QCheckBox::setChecked);
}

void SettingsPanel::Open() {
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
    slide_->stop();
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
    painter.drawLine(0, 0, 0, height());
    painter.drawLine(0, height() - 1, width(), height() - 1);
    // Soft divisions between the groups.
    painter.setPen(ui::palette::kDivider);
    for (int y : {162, 212, 273})
        painter.drawLine(10, y, width() - 10, y);
}

}  // namespace vinylo::client
