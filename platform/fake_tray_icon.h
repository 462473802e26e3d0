#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/tray_icon.h"

namespace vinylo::platform {

// A tray for tests: a tray that is always there, shows nothing and writes
// everything down. Texts are cut as the real one cuts them and the last
// notice is kept the same way; the test ends a balloon's time with
// ExpireBalloon() and clicks the icon with Click().
class FakeTrayIcon final : public TrayIcon {
    Q_OBJECT

public:
    struct Balloon {
        QString title;  // as shown: cut to the limits
        QString text;
        BalloonIcon icon = BalloonIcon::None;
        int durationMs = 0;
    };

    using TrayIcon::TrayIcon;

    void Add(const QString& tip) override;
    void SetIcon(const QIcon& icon) override;
    bool SetImage(const QByteArray& iconFile) override;
    void SetMenu(QMenu* menu) override { menu_ = menu; }
    void ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                     int durationMs) override;
    void Remove() override;

    bool IsShown() const override { return added_; }
    QString tip() const override { return tip_; }
    QIcon icon() const override { return icon_; }
    Notice lastNotice() const override { return notice_; }

    QMenu* menu() const { return menu_; }
    // Every balloon in order.
    const std::vector<Balloon>& balloons() const { return balloons_; }
    // Every SetImage call's bytes, decoded or not.
    const std::vector<QByteArray>& images() const { return images_; }
    int addCount() const { return addCount_; }

    // The showing balloon's time runs out.
    void ExpireBalloon();
    // The left mouse button on the icon.
    void Click() { emit leftClicked(); }

private:
    QString tip_;
    QIcon icon_;
    QMenu* menu_ = nullptr;
    bool added_ = false;
    int addCount_ = 0;
    Notice notice_;
    std::vector<Balloon> balloons_;
    std::vector<QByteArray> images_;
};

}  // namespace vinylo::platform
