#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QSpinBox;

namespace vinylo::server {

class PartyRules;

// The settings panel that slides over the announcement column from the gear
// beside the title buttons: the party rules, each with its own box. The panel
// edits the room's PartyRules and shows what they hold, also when something
// else changes them; a change takes effect at once.
class PartyRulesPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr QRect kOpenGeometry{399, 59, 216, 341};
    // Where it waits, outside the window.
    static constexpr int kClosedX = 640;
    // The settings a rule that is off takes when it is turned on.
    static constexpr int kDefaultVotePercent = 50;
    static constexpr int kDefaultNoRepeat = 20;

    // `rules` outlives the panel; `configFile` is named as where the host
    // keeps the rules a fresh start takes.
    PartyRulesPanel(PartyRules& rules, const QString& configFile, QWidget* parent);

    void Open();
    void Close();
    void Toggle();
    bool IsOpen() const { return open_; }

    QCheckBox* voteSkipBox() const { return voteSkip_; }           // 投票切歌选择框
    QSpinBox* votePercentBox() const { return votePercent_; }      // 投票比例
    QCheckBox* fairQueueBox() const { return fairQueue_; }         // 公平排队选择框
    QCheckBox* noRepeatBox() const { return noRepeat_; }           // 不重复点歌选择框
    QSpinBox* noRepeatCountBox() const { return noRepeatCount_; }  // 重复范围
    QPushButton* doneButton() const { return done_; }              // 完成

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Show();
    void SlideTo(int x);

    PartyRules& rules_;
    bool open_ = false;
    QPropertyAnimation* slide_;
    QCheckBox* voteSkip_;
    QSpinBox* votePercent_;
    QCheckBox* fairQueue_;
    QCheckBox* noRepeat_;
    QSpinBox* noRepeatCount_;
    QPushButton* done_;
};

}  // namespace vinylo::server
