/*
 * Builds the sliding rules panel: a heading, one check box per party rule, spin boxes for the vote
 * share and the no-repeat count, small explanations and a done button, all at fixed positions.
 * Each box's handler copies the current PartyRules values, changes only its own rule and calls
 * Set. PartyRules::changed then runs Show, which writes the values back into the boxes with their
 * signals blocked, so the write does not loop back into Set. Open, Close and Toggle move the panel
 * between its open position and kClosedX with a short animation of its position.
 */
#include "server/party_rules_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

#include "server/party_rules.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/plain_text.h"
#include "ui/skin.h"
#include "ui/skin_button.h"

namespace vinylo::server {
namespace {

using ui::Placed;

// How long one slide between open and closed lasts; SlideTo restarts the slide from wherever the
// panel stands.
constexpr int kSlideMs = 140;

// A word-wrapped label placed at `geometry`; `quiet` picks the palette's quiet colour over black,
// for the small explanations under each box.
QLabel* Text(QWidget* parent, const QString& name, QRect geometry, const QString& text,
             bool quiet = false) {
    auto* label = Placed(new QLabel(text, parent), name, geometry);
    label->setWordWrap(true);
    label->setStyleSheet(
        ui::skin::TextColourStyle(quiet ? ui::palette::kQuietText : QColor(Qt::black)));
    return label;
}

// The range is set before the value because QSpinBox's default range ends at 99, and a larger
// value set first would be clamped to it.
QSpinBox* Count(QWidget* parent, const QString& name, QRect geometry, int minimum, int maximum,
                int value) {
    auto* box = Placed(new QSpinBox(parent), name, geometry);
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setAlignment(Qt::AlignRight);
    return box;
}

}  // namespace

PartyRulesPanel::PartyRulesPanel(PartyRules& rules, const QString& configFile, QWidget* parent)
    : QWidget(parent), rules_(rules), slide_(new QPropertyAnimation(this, "pos", this)) {
    setObjectName(QStringLiteral("规则外形框"));
    // Starts closed: the open rectangle shifted right until its left edge is at kClosedX, with the
    // same y and size. With x 399 and kClosedX 640, the shift is 241.
    setGeometry(kOpenGeometry.translated(kClosedX - kOpenGeometry.x(), 0));
    slide_->setDuration(kSlideMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);

    auto* heading =
        Text(this, QStringLiteral("规则标题"), QRect(12, 8, 190, 24), QStringLiteral("派对规则"));
    QFont font = ui::skin::CaptionFont();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kAccentDark));

    voteSkip_ = Placed(new QCheckBox(QStringLiteral("投票切歌"), this),
                       QStringLiteral("投票切歌选择框"), QRect(12, 36, 190, 22));
    Text(this, QStringLiteral("投票比例标签"), QRect(30, 60, 108, 24),
         QStringLiteral("票数达到在线人数"));
    // Percent from 1 to 100, so a share taken from it is in (0, 1] once divided by 100; 0, which
    // means off, is left to the check box.
    votePercent_ = Count(this, QStringLiteral("投票比例"), QRect(140, 60, 62, 24), 1, 100,
                         kDefaultVotePercent);
    votePercent_->setSuffix(QStringLiteral("%"));
    votePercent_->setSingleStep(5);
    Text(this, QStringLiteral("投票说明"), QRect(30, 86, 176, 32),
         QStringLiteral("至少 2 票；管理员切歌立即生效"), true);

    fairQueue_ = Placed(new QCheckBox(QStringLiteral("公平排队"), this),
                        QStringLiteral("公平排队选择框"), QRect(12, 124, 190, 22));
    Text(this, QStringLiteral("公平排队说明"), QRect(30, 148, 176, 32),
         QStringLiteral("点歌人轮流播放，各自的歌按点歌顺序"), true);

    noRepeat_ = Placed(new QCheckBox(QStringLiteral("不重复点歌"), this),
                       QStringLiteral("不重复点歌选择框"), QRect(12, 186, 190, 22));
    Text(this, QStringLiteral("不重复说明"), QRect(30, 210, 176, 18),
         QStringLiteral("队列中已有的歌不能再点"), true);
    Text(this, QStringLiteral("重复范围标签1"), QRect(30, 232, 28, 24), QStringLiteral("最近"));
    // The range 0..kMaxNoRepeat is the rule's own: 0 refuses only songs already waiting, and N > 0
    // also refuses the last N played.
    noRepeatCount_ = Count(this, QStringLiteral("重复范围"), QRect(58, 232, 58, 24), 0,
                           PartyRuleValues::kMaxNoRepeat, kDefaultNoRepeat);
    Text(this, QStringLiteral("重复范围标签2"), QRect(120, 232, 92, 24),
         QStringLiteral("首内播过不能点"));

    auto* note = Text(this, QStringLiteral("规则保存说明"), QRect(12, 262, 194, 34),
                      QStringLiteral("立即生效；开启保留队列时重启后仍有效；启动规则见 "
                                     "server.ini"),
                      true);
    // The tooltip shows the path of the config file that the note points to, as plain text.
    note->setToolTip(ui::PlainToolTip(configFile));
    done_ = Placed(new ui::SkinButton(QStringLiteral("完成"), this), QStringLiteral("完成"),
                   QRect(12, 302, 192, 30));
    // Done only slides the panel away; the rules already took each change when it was made.
    connect(done_, &QPushButton::clicked, this, &PartyRulesPanel::Close);

    // Each box changes its own rule only: a share the command line gave
    // (0.333) stays as it is when another rule changes.
    connect(voteSkip_, &QCheckBox::toggled, this, [this](bool on) {
        // Turning the rule on takes the percent the spin box shows (50 at first, or the last share
        // shown), so 50 becomes 0.5. Turning it off stores 0, which is the rule's off.
        PartyRuleValues values = rules_.values();
        values.voteSkip = on ? votePercent_->value() / 100.0 : 0;
        rules_.Set(values);
    });
    connect(votePercent_, &QSpinBox::valueChanged, this, [this](int percent) {
        PartyRuleValues values = rules_.values();
        // With the rule off, the number is not a rule setting, so changing it never turns
        // vote-to-skip on.
        if (!values.voteSkipOn())
            return;
        values.voteSkip = percent / 100.0;
        rules_.Set(values);
    });
    connect(fairQueue_, &QCheckBox::toggled, this, [this](bool on) {
        PartyRuleValues values = rules_.values();
        values.fairQueue = on;
        rules_.Set(values);
    });
    connect(noRepeat_, &QCheckBox::toggled, this, [this](bool on) {
        PartyRuleValues values = rules_.values();
        // Turning the rule on takes the count in the spin box (20 at first). Off is kNoRepeatOff
        // (-1), not 0, since 0 is a real setting that refuses only songs already waiting.
        values.noRepeat = on ? noRepeatCount_->value() : PartyRuleValues::kNoRepeatOff;
        rules_.Set(values);
    });
    connect(noRepeatCount_, &QSpinBox::valueChanged, this, [this](int count) {
        PartyRuleValues values = rules_.values();
        // As with the vote share, the count only changes a rule that is already on.
        if (!values.noRepeatOn())
            return;
        values.noRepeat = count;
        rules_.Set(values);
    });
    // Every change of the rules redraws the boxes, whether it came from these boxes or from
    // elsewhere; the call just below fills them before the panel is first seen.
    connect(&rules_, &PartyRules::changed, this, &PartyRulesPanel::Show);
    Show();
}

// What the rules hold; a rule that is off keeps the last setting its box had.
void PartyRulesPanel::Show() {
    const PartyRuleValues& values = rules_.values();
    // The five boxes' signals stay blocked while they are set, so writing a value does not run the
    // handlers above and call Set again from half-updated boxes. The blockers release when Show
    // returns.
    const QSignalBlocker blockers[] = {QSignalBlocker(voteSkip_), QSignalBlocker(votePercent_),
                                       QSignalBlocker(fairQueue_), QSignalBlocker(noRepeat_),
                                       QSignalBlocker(noRepeatCount_)};
    voteSkip_->setChecked(values.voteSkipOn());
    if (values.voteSkipOn())
        votePercent_->setValue(static_cast<int>(std::lround(values.voteSkip * 100)));
    votePercent_->setEnabled(values.voteSkipOn());
    fairQueue_->setChecked(values.fairQueue);
    noRepeat_->setChecked(values.noRepeatOn());
    if (values.noRepeatOn())
        noRepeatCount_->setValue(values.noRepeat);
    noRepeatCount_->setEnabled(values.noRepeatOn());
}

void PartyRulesPanel::Open() {
    open_ = true;
    // raise() puts the panel above the column it slides over before it moves in.
    raise();
    SlideTo(kOpenGeometry.x());
}

void PartyRulesPanel::Close() {
    open_ = false;
    SlideTo(kClosedX);
}

void PartyRulesPanel::Toggle() {
    if (open_)
        Close();
    else
        Open();
}

void PartyRulesPanel::SlideTo(int x) {
    // Stopping any slide in progress makes a quick Toggle reverse from where the panel stands now.
    slide_->stop();
    const QPoint target(x, kOpenGeometry.y());
    // A hidden panel, or one already at the target, is moved at once with no animation.
    if (!isVisible() || pos() == target) {
        move(target);
        return;
    }
    slide_->setStartValue(pos());
    slide_->setEndValue(target);
    slide_->start();
}

void PartyRulesPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::kPanel);
    painter.setPen(ui::palette::kBorder);
    // The border is drawn one pixel in from the right and bottom because a rectangle drawn with a
    // one-pixel pen covers one pixel beyond its width and height.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vinylo::server
