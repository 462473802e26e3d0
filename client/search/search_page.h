#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vinylo::ui {
class ClickLabel;
class ImageButton;
class MainWindowShell;
class ReportModel;
class ReportView;
}  // namespace vinylo::ui

namespace vinylo::client {

class SongRequests;
class SongSearch;

// The page "在线点歌": the search box with its magnifier, the music-source
// picker and its hint, the results list, the load-more button and the
// page's status line. It shows and hands on: SongSearch does the searching,
// SongRequests the requesting. The search box is black while it has the
// focus, emptied when the user goes to it and silver when left; the toggle
// shows the picker in place of its hint and back.
class SearchPage : public QWidget {
    Q_OBJECT

public:
    SearchPage(ui::MainWindowShell& shell, ui::ReportModel& results, QWidget* parent = nullptr);

    QLineEdit* searchBox() const { return searchBox_; }                // 搜索框
    ui::ClickLabel* searchIcon() const { return searchIcon_; }         // 搜索歌曲
    ui::ImageButton* sourceToggle() const { return sourceToggle_; }    // 图形按钮
    QComboBox* sourcePicker() const { return sourcePicker_; }          // 音乐选择框
    QLabel* sourceHint() const { return sourceHint_; }                 // 透明标签6
    ui::ReportView* results() const { return results_; }               // 音乐列表框
    QPushButton* loadMoreButton() const { return loadMore_; }          // 加载更多
    QLabel* statusLine() const { return status_; }                     // 透明标签1
    QLineEdit* pictureUrlEdit() const { return pictureUrl_; }          // 编辑框1
    QPushButton* sharePictureButton() const { return sharePicture_; }  // 发送图片

    // The page at work: its controls drive the two, and it shows what they
    // say. Once, before the window is shown.
    void Bind(SongSearch& search, SongRequests& requests);
    // The status line 透明标签1, shared by the search, the requests, the
    // connection and the avatar: this page alone writes it.
    void ShowStatus(const QString& text);

    // The search box's text colour: black while typing, silver otherwise.
    // Static, so the box can be styled while the page around it is being
    // torn down (its children still get focus events then).
    static void SetSearchBoxTextColour(QLineEdit& box, const QColor& colour);

private:
    void BuildBand(ui::MainWindowShell& shell);
    void ToggleSourcePicker();
    void ShowWordsMissing();

    QLineEdit* searchBox_ = nullptr;
    ui::ClickLabel* searchIcon_ = nullptr;
    ui::ImageButton* sourceToggle_ = nullptr;
    QComboBox* sourcePicker_ = nullptr;
    QLabel* sourceHint_ = nullptr;
    ui::ReportView* results_ = nullptr;
    QPushButton* loadMore_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* pictureUrl_ = nullptr;
    QPushButton* sharePicture_ = nullptr;
};

}  // namespace vinylo::client
