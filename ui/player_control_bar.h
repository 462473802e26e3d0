#pragma once

#include <QString>
#include <QWidget>

#include "platform/player.h"

namespace vinylo::platform {
class SnapcastMonitor;
}

namespace vinylo::ui {

class FlatSlider;
class GlyphButton;

// "1:23", "12:05", "1:02:03": minutes and seconds, hours only when needed.
QString FormatPlayTime(qint64 ms);

// The operator's controls of the player, in the place of the server window's
// `播放器1`: play/pause, stop, a seek bar with the time, volume and mute. It
// shows the player's state and commands it; it holds no state of its own.
class PlayerControlBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 344;
    static constexpr int kHeight = 62;

    explicit PlayerControlBar(platform::Player& player, QWidget* parent = nullptr);

    // What the time area shows, e.g. "1:23 / 4:05" or "正在缓冲…".
    QString timeText() const;

    // The sound goes to Snapcast: under the time the bar says so, with how
    // many snapclients listen. `monitor` outlives the bar.
    void ShowSnapcast(const platform::SnapcastMonitor& monitor);
    // That line, e.g. "Snapcast · 2 台音箱"; empty when the sound is not sent there.
    QString outputText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();
    void showPosition();
    void showVolume();
    void showOutput();
    void onPlayPause();
    void onSeekAction();

    platform::Player& player_;
    GlyphButton* playPause_;
    GlyphButton* stop_;
    FlatSlider* seek_;
    GlyphButton* mute_;
    FlatSlider* volume_;
    const platform::SnapcastMonitor* snapcast_ = nullptr;
};

}  // namespace vinylo::ui
