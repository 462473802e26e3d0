#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vinylo::ui {
class MainWindowShell;
}

namespace vinylo::client {

// The page "已点歌曲": the list of songs this user requested, kept between
// runs, the buttons that delete from it, and the page's status line. It
// only shows; SongRequests does the requesting.
class RequestedSongsPage : public QWidget {
    Q_OBJECT

public:
    explicit RequestedSongsPage(ui::MainWindowShell& shell, QWidget* parent = nullptr);

    QWidget* listArea() const { return listArea_; }                        // 已点歌曲列表
    QPushButton* deleteSelectedButton() const { return deleteSelected_; }  // 删除选中行
    QPushButton* clearButton() const { return clear_; }                    // 清空列表
    QLabel* statusLine() const { return status_; }                         // 透明标签8

private:
    QWidget* listArea_ = nullptr;
    QPushButton* deleteSelected_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace vinylo::client
