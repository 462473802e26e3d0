#include "client/search/requested_songs_page.h"

#include <QLabel>
#include <QPushButton>

#include "client/client_skin.h"
#include "client/search/song_requests.h"
#include "ui/main_window_shell.h"
#include "ui/palette.h"
#include "ui/placed.h"
#include "ui/report_view.h"
#include "ui/skin.h"
#include "ui/skin_button.h"

namespace vinylo::client {
namespace {

using ui::Placed;

}  // namespace

RequestedSongsPage::RequestedSongsPage(ui::MainWindowShell& shell, ui::ReportModel& songs,
                                       QWidget* parent)
    : QWidget(parent) {
    auto* band = new QLabel(this);
    band->setTextFormat(Qt::PlainText);
    band->setObjectName(QStringLiteral("requestedBand"));
    band->setGeometry(0, 0, 580, 63);
    band->setPixmap(QPixmap::fromImage(skin::PageBandImage(band->size())));
    shell.AddDragArea(band);
    shell.AddMinimiseButton(this, QStringLiteral("最小化按钮2"), QRect(510, 0, 34, 26));
    shell.AddCloseButton(this, QStringLiteral("关闭按钮2"), QRect(546, 0, 34, 26));

    auto* hint =
        Placed(new QLabel(QStringLiteral("提示：已点歌曲会保存在本地！下次进入仍存在！"), this),
               QStringLiteral("透明标签3"), QRect(22, 28, 400, 24));
    hint->setAttribute(Qt::WA_TranslucentBackground);
    hint->setStyleSheet(QStringLiteral("color: white;"));

    list_ = Placed(new ui::ReportView(&songs, this), QStringLiteral("已点歌曲列表"),
                   QRect(0, 64, 580, 344));
    // Rows with room around the Chinese titles.
    list_->setStyleSheet(QStringLiteral("QTreeView::item { height: 22px; }"));
    deleteSelected_ = Placed(new ui::SkinButton(QStringLiteral("删除选中项"), this),
                             QStringLiteral("删除选中行"), QRect(16, 416, 80, 72));
    clear_ = Placed(new ui::SkinButton(QStringLiteral("清空列表"), this),
                    QStringLiteral("清空列表"), QRect(104, 416, 80, 72));
    status_ = Placed(new QLabel(QStringLiteral("双击已点歌曲目录可点歌！"), this),
                     QStringLiteral("透明标签8"), QRect(301, 467, 272, 26));
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_->setStyleSheet(ui::skin::TextColourStyle(ui::palette::kAccentDark));
}

void RequestedSongsPage::Bind(SongRequests& requests) {
    connect(list_, &ui::ReportView::leftButtonDoubleClicked, &requests,
            [this, &requests] { requests.RepeatRequest(list_->SelectedRow()); });
    connect(deleteSelected_, &QAbstractButton::clicked, &requests,
            [this, &requests] { requests.Remove(list_->SelectedRow()); });
    connect(clear_, &QAbstractButton::clicked, &requests, &SongRequests::Clear);
    connect(&requests, &SongRequests::repeatRequested, status_, &QLabel::setText);
}

}  // namespace vinylo::client
