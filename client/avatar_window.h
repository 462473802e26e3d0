#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vinylo::ui {
class ClickLabel;
}

namespace vinylo::client {

// The window "个人头像修改": the address of a picture on the web becomes the
// user's avatar. It keeps nothing itself: the change goes through
// changeRequested, and what was typed is gone when it closes. Modeless and
// without a parent; it deletes itself when closed.
class AvatarWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{380, 167};
    // Where it opens, from the main window's top-left corner.
    static constexpr QPoint kOffset{166, 166};
    // The avatar gallery "推荐网站>>" opens in the browser.
    static constexpr char16_t kGalleryUrl[] = u"https://www.woyaogexing.com/touxiang/";

    // Placed beside `mainWindow` (which does not own it).
    explicit AvatarWindow(const QWidget* mainWindow);

    QLineEdit* addressEdit() const { return address_; }           // 头像地址
    QPushButton* changeButton() const { return change_; }         // 修改头像
    ui::ClickLabel* galleryLink() const { return galleryLink_; }  // 透明标签3
    QLabel* exampleLabel() const { return example_; }             // 透明标签2
    QLabel* hintLabel() const { return hint_; }                   // 透明标签1

signals:
    // 修改头像 with the address exactly as typed.
    void changeRequested(const QString& url);
    void galleryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* address_ = nullptr;
    QPushButton* change_ = nullptr;
    ui::ClickLabel* galleryLink_ = nullptr;
    QLabel* example_ = nullptr;
    QLabel* hint_ = nullptr;
};

}  // namespace vinylo::client
