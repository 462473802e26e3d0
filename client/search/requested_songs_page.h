#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vinylo::ui {
class MainWindowShell;
class ReportModel;
class ReportView;
}  // namespace vinylo::ui

namespace vinylo::client {

class SongRequests;

// The page "已点歌曲": the list of songs this user requested, kept between
// runs, the buttons that delete from it, and the page's status line. It
// shows and hands on; SongRequests does the requesting.
class RequestedSongsPage : public QWidget {
    Q_OBJECT

public:
    RequestedSongsPage(ui::MainWindowShell& shell, ui::ReportModel& songs,
                       QWidget* parent = nullptr);

    ui::ReportView* list() const { return list_; }                         // 已点歌曲列表
    QPushButton* deleteSelectedButton() const { return deleteSelected_; }  // 删除选中行
    QPushButton* clearButton() const { return clear_; }                    // 清空列表
    QLabel* statusLine() const { return status_; }                         // 透明标签8

    // The page at work: a double-click asks for the selected song again, the
    // buttons delete the selected row or all; the status line shows the
    // outcome. Once, before the window is shown.
    void Bind(SongRequests& requests);

private:
    ui::ReportView* list_ = nullptr;
    QPushButton* deleteSelected_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace vinylo::client
