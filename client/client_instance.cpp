#include "client/client_instance.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <cstdio>

#include "client/catalog_address.h"
#include "client/chat_feed.h"
#include "client/chat_page.h"
#include "client/chatview/emoticon_picker.h"
#include "client/client_window.h"
#include "client/incoming_dispatch.h"
#include "client/outgoing_chat.h"
#include "client/search/requested_songs_page.h"
#include "client/search/search_page.h"
#include "client/search/song_requests.h"
#include "client/search/song_search.h"
#include "client/search/web_request.h"
#include "client/server_connection.h"
#include "client/settings_panel.h"
#include "platform/client_socket.h"
#include "platform/fetch_url.h"
#include "platform/ordered_runner.h"
#include "platform/system_tray_icon.h"
#include "ui/image_button.h"
#include "ui/skin.h"

namespace vinylo::client {
namespace {

constexpr char16_t kTrayTip[] = u"Vinylo软件";

QFont InputFont() {
    QFont font;
    font.setFamilies(ui::skin::CjkFamilies(QStringLiteral("微软雅黑")));
    font.setPointSize(10);
    return font;
}

// A left-button press in the chat input closes the settings panel.
class PressWatcher : public QObject {
public:
    PressWatcher(QObject* parent, std::function<void()> onPress)
        : QObject(parent), onPress_(std::move(onPress)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onPress_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPress_;
};

}  // namespace

ClientInstance::Options::Options()
    : imageLimits(platform::kImageFetchLimits), searchLimits(kWebRequestLimits) {}

ClientInstance::ClientInstance(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    tray_ = options_.makeTray ? options_.makeTray() : std::make_unique<platform::SystemTrayIcon>();
    runner_ = std::make_unique<platform::OrderedRunner>();
    const bool trayAvailable =
        options_.trayAvailable.value_or(platform::SystemTrayIcon::IsSystemTrayAvailable());
    window_ = std::make_unique<ClientWindow>(models_, trayAvailable);
    socket_ = new platform::ClientSocket(this);
    socket_->setObjectName(QStringLiteral("客户1"));
    socket_->setConnectTimeout(options_.connectTimeout);
    feed_ = new ChatFeed(chatView_, options_.imageLimits, this);
    dispatch_ = new IncomingDispatch(models_.room, models_.settings, *feed_, tray_.get(), this);
    ChatPage* chat = window_->chatPage();
    connection_ = new ServerConnection(*socket_, models_.settings, *feed_,
                                       {.connectButton = chat->settingsPanel()->connectButton(),
                                        .statusLine = window_->searchPage()->statusLine(),
                                        .panel = chat->settingsPanel()},
                                       this);
    outgoing_ = new OutgoingChat(*socket_, *runner_, models_.settings, models_.room,
                                 {.input = chat->input(),
                                  .sendButton = chat->sendButton(),
                                  .cutSongButton = chat->cutSongButton(),
                                  .pictureButton = chat->pictureButton(),
                                  .pictureUrlEdit = window_->searchPage()->pictureUrlEdit(),
                                  .shareButton = window_->searchPage()->sharePictureButton()},
                                 [this] {
                                     return (CatalogBaseNow() + QStringLiteral("/pictures/"))
                                         .toStdString();
                                 },
                                 this);
    search_ = new SongSearch(*window_->searchPage(), models_.searchResults, models_.settings, json_,
                             *runner_, options_.searchLimits, this);
    requests_ =
        new SongRequests(*window_->searchPage(), *window_->requestedPage(), models_.searchResults,
                         models_.requestedSongs, models_.settings, *socket_, this);
    WireWindow();
}

ClientInstance::~ClientInstance() {
    delete picker_.data();
}

void ClientInstance::WireWindow() {
    ChatPage* chat = window_->chatPage();
    SettingsPanel* panel = chat->settingsPanel();
    connect(socket_, &platform::ClientSocket::dataArrived, dispatch_,
            &IncomingDispatch::HandleBlock);
    connect(feed_, &ChatFeed::messageShown, chat->input(),
            [input = chat->input()] { input->setFocus(Qt::OtherFocusReason); });
    connect(chat->settingsButton(), &QAbstractButton::clicked, panel, &SettingsPanel::Toggle);
    chat->input()->installEventFilter(new PressWatcher(this, [panel] { panel->Close(); }));
    // The connect-at-start box also shows or hides the nicknames, at once.
    connect(panel->connectAtStartBox(), &QCheckBox::clicked, this,
            [this](bool ticked) { chatView_.SetShowNames(ticked); });
    connect(chat->emoticonButton(), &QAbstractButton::clicked, this,
            &ClientInstance::OpenEmoticonPicker);

    connect(window_.get(), &ui::MainWindowShell::closeButtonClicked, this,
            [this] { SaveSettingsAndExit(ExitPath::CloseButton); });
    connect(window_.get(), &ui::MainWindowShell::closedByWindowSystem, this,
            [this] { SaveSettingsAndExit(ExitPath::WindowClosed); });
    connect(connection_, &ServerConnection::serverClosed, this, [this] {
        std::fprintf(stderr, "vinylo_client: the server closed the connection; exiting\n");
        SaveSettingsAndExit(ExitPath::ServerClosed);
    });
}

void ClientInstance::Start() {
    tray_->SetImage(window_->trayIconFile());
    tray_->Add(QString::fromUtf16(kTrayTip));
    chatView_.SetShowNames(true);
    ChatPage* chat = window_->chatPage();
    chat->input()->setFont(InputFont());
    QWidget* host = chat->chatHost();
    chatView_.Create(host, 0, 0, host->width(), host->height(), 0, true);
    window_->show();
    if (models_.settings.connectAtStartTicked())
        connection_->ConnectToServer(false);
    chat->input()->setFocus(Qt::OtherFocusReason);
}

void ClientInstance::OpenEmoticonPicker() {
    if (picker_) {
        picker_->raise();
        picker_->activateWindow();
        return;
    }
    EmoticonPicker::Services services;
    services.share = [this](const QString& url) { return outgoing_->SharePicture(url); };
    picker_ = new EmoticonPicker(window_.get(), std::move(services), CatalogBaseNow().toStdString());
    picker_->show();
}

QString ClientInstance::CatalogBaseNow() const {
    return options_.catalogBase.isEmpty() ? CatalogBase(models_.settings.serverIp())
                                          : options_.catalogBase;
}

void ClientInstance::SaveSettingsAndExit(ExitPath) {
    if (ending_)
        return;
    ending_ = true;
    emit finished(0);
}

}  // namespace vinylo::client
