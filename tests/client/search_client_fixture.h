#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>

#include "client/client_instance.h"
#include "client/client_window.h"
#include "client/search/requested_songs_page.h"
#include "client/search/search_page.h"
#include "client/search/song_requests.h"
#include "client/search/song_search.h"
#include "client/search/web_request.h"
#include "client/server_connection.h"
#include "platform/client_socket.h"
#include "platform/fake_tray_icon.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/message_box_recorder.h"
#include "ui/report_view.h"

namespace vinylo::client::testing {

inline constexpr int kDeadlineMs = 20000;

inline QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A search endpoint's answer: JSON, UTF-8 unless told otherwise.
inline vinylo::testing::HttpResponse JsonAnswer(
    std::string body, std::string contentType = "application/json; charset=utf-8") {
    vinylo::testing::HttpResponse response;
    response.body = std::move(body);
    response.headers = {{"Content-Type", std::move(contentType)}};
    return response;
}

// One whole client on the offscreen platform, its window shown and active,
// message boxes recorded. No settings file is read: the test sets what it
// needs.
class SearchClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vinylo::testing::MessageBoxRecorder::Clear();
        MakeClient();
    }

    void MakeClient(const platform::HttpLimits& searchLimits = kWebRequestLimits) {
        client_.reset();
        ClientInstance::Options options;
        options.makeTray = [] { return std::make_unique<platform::FakeTrayIcon>(); };
        options.trayAvailable = false;
        options.searchLimits = searchLimits;
        client_ = std::make_unique<ClientInstance>(options);
        client_->window().ShowPage(ClientWindow::kSearchPage);
        client_->window().show();
        QApplication::setActiveWindow(&client_->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&client_->window()));
    }

    ClientInstance& client() { return *client_; }
    SearchPage& searchPage() { return *client_->window().searchPage(); }
    RequestedSongsPage& requestedPage() { return *client_->window().requestedPage(); }
    SongListModel& results() { return client_->models().searchResults; }
    SongListModel& requested() { return client_->models().requestedSongs; }
    QString status() { return searchPage().statusLine()->text(); }

    // Types the words into the search box as a user would: the box empties
    // when it takes the focus.
    void Type(const QString& words) {
        QLineEdit* box = searchPage().searchBox();
        box->setFocus(Qt::MouseFocusReason);
        box->setText(words);
    }

    // Starts a request with `start` and waits until it is answered; returns
    // whether the answer was read.
    template <typename Start>
    bool Answered(Start start) {
        QSignalSpy answered(&client_->search(), &SongSearch::answered);
        start();
        EXPECT_TRUE(client_->search().busy());
        EXPECT_TRUE(answered.count() > 0 || answered.wait(kDeadlineMs));
        return answered.count() == 1 && answered[0][0].toBool();
    }
    bool Search(const QString& words) {
        Type(words);
        return Answered([&] { QTest::keyClick(searchPage().searchBox(), Qt::Key_Return); });
    }
    bool LoadMore() {
        return Answered([&] { QTest::mouseClick(searchPage().loadMoreButton(), Qt::LeftButton); });
    }

    // As the window system delivers a double-click: a click, then the
    // double-click, in the middle of the row.
    static void DoubleClickRow(ui::ReportView* view, int row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        ASSERT_TRUE(rect.isValid()) << "row " << row << " is not on screen";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    static std::vector<platform::MessageBoxRequest>& Boxes() {
        return vinylo::testing::MessageBoxRecorder::Shown();
    }

    std::unique_ptr<ClientInstance> client_;
};

}  // namespace vinylo::client::testing
