/*
 * Builds a fixed-size control bar for a platform::Player. Play/pause, stop, seek, mute and volume
 * controls send commands to the player, and the player's signals call the show* slots that bring
 * the widgets back in line with it. The time text, and an optional Snapcast output line once
 * ShowSnapcast supplies a monitor, are painted directly rather than held in labels. Seek range and
 * time text both use milliseconds, and while the seek handle is held the handle, not the player,
 * decides both.
 */
#include "ui/player_control_bar.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <limits>

#include "platform/snapcast_monitor.h"
#include "ui/flat_slider.h"
#include "ui/glyph_button.h"
#include "ui/palette.h"
#include "ui/skin.h"

namespace vinylo::ui {
namespace {

using State = platform::Player::State;

// Geometry inside the 344 x 62 bar.
constexpr QRect kSeekRect(10, 7, 324, 16);
// Play/pause, stop, time text, mute and volume sit left to right under the seek bar.
constexpr QRect kPlayPauseRect(12, 26, 30, 30);
constexpr QRect kStopRect(48, 28, 26, 26);
constexpr QRect kTimeRect(84, 26, 130, 30);
constexpr QRect kMuteRect(220, 28, 26, 26);
constexpr QRect kVolumeRect(248, 33, 84, 16);

// Sliders take int, so a qint64 time is clamped to 0 through INT_MAX: a negative position shows as
// 0, and 3,000,000,000 ms shows as 2,147,483,647.
int ClampToInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

QFont TimeFont() {
    return skin::ControlFont();
}

// The line under the time: a size smaller.
QFont OutputFont() {
    // pixelSize() is -1 for a font sized in points, so the point size is reduced instead; a 12 px
    // font becomes 11 px.
    QFont font = skin::ControlFont();
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() - 1);
    else
        font.setPointSizeF(font.pointSizeF() - 1);
    return font;
}

}  // namespace

QString FormatPlayTime(qint64 ms) {
    // Negative times show as 0. Hours appear only when nonzero, and then minutes are padded.
    // Example: 3,725,400 ms is 3725 s, giving "1:02:05"; 65,000 ms gives "1:05".
    const qint64 total = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 seconds = total % 60;
    const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(ss);
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(ss);
}

PlayerControlBar::PlayerControlBar(platform::Player& player, QWidget* parent)
    : QWidget(parent),
      player_(player),
      playPause_(new GlyphButton(GlyphButton::Glyph::Play, GlyphButton::Kind::Filled, this)),
      stop_(new GlyphButton(GlyphButton::Glyph::Stop, GlyphButton::Kind::Plain, this)),
      seek_(new FlatSlider(this)),
      mute_(new GlyphButton(GlyphButton::Glyph::Speaker, GlyphButton::Kind::Plain, this)),
      volume_(new FlatSlider(this)) {
    setObjectName(QStringLiteral("播放器1"));
    setFixedSize(kWidth, kHeight);

    playPause_->setObjectName(QStringLiteral("playPauseButton"));
    playPause_->setGeometry(kPlayPauseRect);
    stop_->setObjectName(QStringLiteral("stopButton"));
    stop_->setGeometry(kStopRect);
    stop_->setToolTip(QStringLiteral("停止"));
    seek_->setObjectName(QStringLiteral("seekSlider"));
    seek_->setGeometry(kSeekRect);
    // The player is told where to go when the handle is let go, not on every step.
    seek_->setTracking(false);
    // Steps are in milliseconds, like the range: a page step moves 10 s and a single step 5 s.
    seek_->setPageStep(10000);
    seek_->setSingleStep(5000);
    mute_->setObjectName(QStringLiteral("muteButton"));
    mute_->setGeometry(kMuteRect);
    volume_->setObjectName(QStringLiteral("volumeSlider"));
    volume_->setGeometry(kVolumeRect);
    volume_->setRange(0, 100);
    volume_->setPageStep(10);
    volume_->setSingleStep(5);
    volume_->setToolTip(QStringLiteral("音量"));

    connect(playPause_, &GlyphButton::clicked, this, &PlayerControlBar::onPlayPause);
    connect(stop_, &GlyphButton::clicked, this, [this] { player_.stop(); });
    // onSeekAction ignores actions while the handle is held, so keys and page clicks seek at once,
    // while a drag in progress only repaints the time text.
    connect(seek_, &FlatSlider::actionTriggered, this, &PlayerControlBar::onSeekAction);
    connect(seek_, &FlatSlider::sliderMoved, this, [this] { update(kTimeRect); });
    connect(mute_, &GlyphButton::clicked, this, [this] { player_.setMuted(!player_.isMuted()); });
    connect(volume_, &FlatSlider::actionTriggered, this,
            [this] { player_.setVolume(volume_->sliderPosition()); });

    connect(&player_, &platform::Player::stateChanged, this, &PlayerControlBar::showState);
    connect(&player_, &platform::Player::positionChanged, this, &PlayerControlBar::showPosition);
    connect(&player_, &platform::Player::durationChanged, this, &PlayerControlBar::showPosition);
    connect(&player_, &platform::Player::volumeChanged, this, &PlayerControlBar::showVolume);
    connect(&player_, &platform::Player::mutedChanged, this, &PlayerControlBar::showVolume);
    connect(&player_, &platform::Player::audioDeviceMissingChanged, this,
            &PlayerControlBar::showVolume);
    connect(&player_, &platform::Player::audioDeviceMissingChanged, this,
            &PlayerControlBar::showOutput);

    // Brings the widgets in line with the player before its first signal; showState also sets up
    // the seek bar.
    showState();
    showVolume();
}

QString PlayerControlBar::timeText() const {
    const State state = player_.state();
    // While loading, fixed buffering text replaces the times unless the user is dragging. Dragging
    // to 90,000 ms of a 240,000 ms song reads "1:30 / 4:00".
    if (state == State::Loading && !seek_->isSliderDown())
        return QStringLiteral("正在缓冲…");
    const qint64 position = seek_->isSliderDown() ? seek_->sliderPosition() : player_.positionMs();
    return FormatPlayTime(position) + QStringLiteral(" / ") + FormatPlayTime(player_.durationMs());
}

void PlayerControlBar::ShowSnapcast(const platform::SnapcastMonitor& monitor) {
    snapcast_ = &monitor;
    connect(&monitor, &platform::SnapcastMonitor::listenersChanged, this,
            &PlayerControlBar::showOutput);
    showVolume();
    showOutput();
}

QString PlayerControlBar::outputText() const {
    if (!snapcast_)
        return {};
    QString text = QStringLiteral("Snapcast");
    // A missing device outranks the listener count, and a negative count adds nothing.
    if (player_.audioDeviceMissing())
        text += QStringLiteral(" · 无人接收");
    else if (snapcast_->listeners() >= 0)
        text += QStringLiteral(" · %1 台音箱").arg(snapcast_->listeners());
    return text;
}

void PlayerControlBar::showOutput() {
    if (!snapcast_)
        return;
    QString tip = QStringLiteral("声音送往 Snapcast：%1").arg(snapcast_->fifoPath());
    if (player_.audioDeviceMissing()) {
        tip += QStringLiteral("\nsnapserver 没有读取这个 FIFO，歌曲正在无声播放");
    } else if (snapcast_->listeners() >= 0) {
        tip += QStringLiteral("\n%1 台音箱（snapclient）正在播放").arg(snapcast_->listeners());
    } else if (snapcast_->controlPort() != 0) {
        tip += QStringLiteral("\n无法询问 snapserver 有几台音箱（控制端口 %1）")
                   .arg(snapcast_->controlPort());
    }
    // The tooltip covers the whole bar; a zero control port with a negative count leaves only the
    // first line.
    setToolTip(tip);
    update(kTimeRect);
}

void PlayerControlBar::showState() {
    const State state = player_.state();
    const bool busy = platform::Player::IsBusy(state);
    playPause_->setGlyph(busy ? GlyphButton::Glyph::Pause : GlyphButton::Glyph::Play);
    playPause_->setToolTip(busy ? QStringLiteral("暂停") : QStringLiteral("播放"));
    // Play/pause is disabled only when Idle; stop is disabled when Idle or Stopped.
    playPause_->setEnabled(state != State::Idle);
    stop_->setEnabled(state != State::Idle && state != State::Stopped);
    showPosition();
}

void PlayerControlBar::showPosition() {
    // Seeking needs a positive length and a loaded song. The range is set before the value so the
    // position is not clipped to an old length, and a held handle stays where the user put it.
    const bool seekable = player_.durationMs() > 0 &&
                          (player_.state() == State::Playing || player_.state() == State::Paused ||
                           player_.state() == State::Loading);
    seek_->setEnabled(seekable);
    seek_->setRange(0, ClampToInt(player_.durationMs()));
    if (!seek_->isSliderDown())
        seek_->setValue(ClampToInt(player_.positionMs()));
    update(kTimeRect);
}

void PlayerControlBar::showVolume() {
    // setValue does not emit actionTriggered, so showing the player's volume never sends it back
    // to the player.
    volume_->setValue(player_.volume());
    GlyphButton::Glyph glyph = GlyphButton::Glyph::Speaker;
    QString tip = QStringLiteral("静音");
    // A missing device outranks mute, and mute outranks the quiet speaker shown below 50.
    if (player_.audioDeviceMissing()) {
        glyph = GlyphButton::Glyph::SpeakerMissing;
        tip = snapcast_ ? QStringLiteral("snapserver 没有读取 FIFO，正在无声播放")
                        : QStringLiteral("没有可用的音频设备，正在无声播放");
    } else if (player_.isMuted()) {
        glyph = GlyphButton::Glyph::SpeakerMuted;
        tip = QStringLiteral("取消静音");
    } else if (player_.volume() < 50) {
        glyph = GlyphButton::Glyph::SpeakerQuiet;
    }
    mute_->setGlyph(glyph);
    mute_->setToolTip(tip);
}

void PlayerControlBar::onPlayPause() {
    if (player_.isBusy()) {
        player_.pause();
    } else {
        player_.resume();
    }
}

void PlayerControlBar::onSeekAction() {
    if (!seek_->isSliderDown())
        player_.seek(seek_->sliderPosition());
}

void PlayerControlBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::kBorder, 1));
    p.setBrush(palette::kPanel);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    // The place in the song in the text colour, its length quieter; where
    // the sound goes, if not here, on a line under it.
    const QString output = outputText();
    // With an output line, the time keeps the top 16 px and the output gets the lower 14 px.
    const QRect timeRect = output.isEmpty() ? kTimeRect : kTimeRect.adjusted(0, 0, 0, -14);
    p.setFont(TimeFont());
    const State state = player_.state();
    const bool quiet = state == State::Idle || state == State::Stopped;
    const QString text = timeText();
    // Text before the slash is drawn in the text colour (quiet when idle or stopped). The slash
    // and length after it are offset by the lead's width and drawn quiet. Buffering text has no
    // slash and is drawn whole.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const QString lead = slash < 0 ? text : text.left(slash);
    p.setPen(quiet ? palette::kQuietText : palette::kText);
    p.drawText(timeRect, Qt::AlignVCenter | Qt::AlignLeft, lead);
    if (slash >= 0) {
        const QRect rest = timeRect.adjusted(p.fontMetrics().horizontalAdvance(lead), 0, 0, 0);
        p.setPen(palette::kQuietText);
        p.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft, text.mid(slash));
    }
    if (!output.isEmpty()) {
        p.setFont(OutputFont());
        p.setPen(palette::kQuietText);
        const QRect outputRect = kTimeRect.adjusted(0, timeRect.height(), 0, 0);
        p.drawText(outputRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(output, Qt::ElideRight, outputRect.width()));
    }
}

}  // namespace vinylo::ui
