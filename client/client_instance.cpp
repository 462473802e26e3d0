/*
 * Builds one running client and carries it from start to end. The constructor creates the tray
 * icon, the ordered runner, the window and the socket, then the components that feed, dispatch and
 * send chat, manage the connection, search, and request songs. WireWindow and WireAvatar then
 * connect these components to the window's controls. Start adds the tray icon and reads e.ini and
 * gq.ini through the runner, and FinishStart applies them, creates the chat view and shows the
 * window. Two flags order the end: started_ and ending_. SaveSettingsAndExit runs only once,
 * writes the files only after start-up has finished and when a config folder was given, then hides
 * the window and emits finished(0).
 */
#include "client/client_instance.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <cstdio>

#include "client/avatar_window.h"
#include "client/catalog_address.h"
#include "client/chat_feed.h"
#include "client/chat_page.h"
#include "client/chatview/emoticon_picker.h"
#include "client/client_window.h"
#include "client/config_location.h"
#include "client/incoming_dispatch.h"
#include "client/outgoing_chat.h"
#include "client/own_avatar.h"
#include "client/search/list_ini.h"
#include "client/search/requested_songs_page.h"
#include "client/search/search_page.h"
#include "client/search/song_requests.h"
#include "client/search/song_search.h"
#include "client/search/web_request.h"
#include "client/server_connection.h"
#include "client/settings_file.h"
#include "client/settings_panel.h"
#include "platform/client_socket.h"
#include "platform/fetch_url.h"
#include "platform/ini_profile.h"
#include "platform/ordered_runner.h"
#include "platform/system_tray_icon.h"
#include "protocol/catalog_api.h"
#include "ui/click_label.h"
#include "ui/image_button.h"
#include "ui/skin.h"

namespace vinylo::client {
namespace {

constexpr char16_t kTrayTip[] = u"Vinylo软件";

// This is the chat input's font, 10 points, using the families ui::skin::CjkFamilies gives for the
// named face.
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
    // The base filter's result is returned, so the press still reaches the input; this filter only
    // watches.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onPress_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPress_;
};

// The two files start-up reads, as read on a worker.
struct StartFiles {
    platform::IniProfile settings;
    platform::IniProfile songs;
};

// This may run on the runner's worker, or on the calling thread when the runner refuses.
// FinishStart checks each profile's source instead of taking a failure here.
StartFiles ReadStartFiles(const ConfigLocation& location) {
    return {platform::IniProfile::Load(location.settingsPath()),
            platform::IniProfile::Load(location.songsPath())};
}

// This only reports the failure; the exit goes on.
void Warn(const QString& path) {
    std::fprintf(stderr, "vinylo_client: could not write %s\n", qPrintable(path));
}

}  // namespace

ClientInstance::Options::Options()
    : imageLimits(platform::kImageFetchLimits), searchLimits(kWebRequestLimits) {}

ClientInstance::ClientInstance(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), chatView_(models_.chat) {
    // The makeTray hook lets a caller supply its own tray icon; otherwise the system's is used.
    tray_ = options_.makeTray ? options_.makeTray() : std::make_unique<platform::SystemTrayIcon>();
    runner_ = std::make_unique<platform::OrderedRunner>();
    const bool trayAvailable =
        options_.trayAvailable.value_or(platform::SystemTrayIcon::IsSystemTrayAvailable());
    window_ = std::make_unique<ClientWindow>(models_, trayAvailable);
    // The socket and the components are children of this object, so Qt deletes them with it. The
    // window, the tray and the runner are held by unique_ptr.
    socket_ = new platform::ClientSocket(this);
    socket_->setObjectName(QStringLiteral("客户1"));
    socket_->setConnectTimeout(options_.connectTimeout);
    socket_->setOfferFraming(options_.offerFraming);
    // The feed comes before dispatch_ and connection_, and the socket before connection_,
    // outgoing_ and requests_, because each of these takes a reference to what it uses.
    feed_ = new ChatFeed(chatView_, options_.imageLimits, this);
    dispatch_ = new IncomingDispatch(models_.room, models_.settings, *feed_, tray_.get(), this);
    ChatPage* chat = window_->chatPage();
    connection_ = new ServerConnection(
        *socket_, models_.settings, *feed_,
        {.connectButton = chat->settingsPanel()->connectButton(), .panel = chat->settingsPanel()},
        this);
    outgoing_ = new OutgoingChat(
        *socket_, *runner_, models_.settings, models_.room,
        {.input = chat->input(),
         .sendButton = chat->sendButton(),
         .cutSongButton = chat->cutSongButton(),
         .pictureButton = chat->pictureButton(),
         .pictureUrlEdit = window_->searchPage()->pictureUrlEdit(),
         .shareButton = window_->searchPage()->sharePictureButton()},
        [this] {
            // The pictures URL is rebuilt on each call, so it follows a server IP changed after
            // construction.
            return CatalogUrl(CatalogBaseNow(), protocol::catalog_api::kPicturesPath).toStdString();
        },
        this);
    search_ = new SongSearch(models_.searchResults, models_.settings, json_, *runner_,
                             options_.searchLimits, this);
    requests_ = new SongRequests(models_.searchResults, models_.requestedSongs, models_.settings,
                                 *socket_, this);
    WireWindow();
}

ClientInstance::~ClientInstance() {
    // The picker and the avatar window are deleted here if they are still open. Their QPointers
    // are null once those windows are gone, and deleting null does nothing.
    delete picker_.data();
    delete avatarWindow_.data();
}

void ClientInstance::WireWindow() {
    ChatPage* chat = window_->chatPage();
    SearchPage* search = window_->searchPage();
    search->Bind(*search_, *requests_);
    window_->requestedPage()->Bind(*requests_);
    connect(connection_, &ServerConnection::statusChanged, search, &SearchPage::ShowStatus);
    SettingsPanel* panel = chat->settingsPanel();
    // Every block the socket receives goes to IncomingDispatch.
    connect(socket_, &platform::ClientSocket::dataArrived, dispatch_,
            &IncomingDispatch::HandleBlock);
    // The focus returns to the chat input each time the feed shows a message.
    connect(feed_, &ChatFeed::messageShown, chat->input(),
            [input = chat->input()] { input->setFocus(Qt::OtherFocusReason); });
    connect(chat->settingsButton(), &QAbstractButton::clicked, panel, &SettingsPanel::Toggle);
    // The presses reach the input's viewport, not the box around it.
    auto* closesPanel = new PressWatcher(this, [panel] { panel->Close(); });
    chat->input()->installEventFilter(closesPanel);
    chat->input()->viewport()->installEventFilter(closesPanel);
    // The connect-at-start box also shows or hides the nicknames, at once.
    connect(panel->connectAtStartBox(), &QCheckBox::clicked, this,
            [this](bool ticked) { chatView_.SetShowNames(ticked); });
    connect(chat->emoticonButton(), &QAbstractButton::clicked, this,
            &ClientInstance::OpenEmoticonPicker);

    // All three exit paths go through SaveSettingsAndExit, whose ending_ guard makes any later
    // path do nothing.
    connect(window_.get(), &ui::MainWindowShell::closeButtonClicked, this,
            [this] { SaveSettingsAndExit(ExitPath::CloseButton); });
    connect(window_.get(), &ui::MainWindowShell::closedByWindowSystem, this,
            [this] { SaveSettingsAndExit(ExitPath::WindowClosed); });
    connect(connection_, &ServerConnection::serverClosed, this, [this] {
        std::fprintf(stderr, "vinylo_client: the server closed the connection; exiting\n");
        SaveSettingsAndExit(ExitPath::ServerClosed);
    });
    WireAvatar();
}

void ClientInstance::WireAvatar() {
    // avatar_ stays null until this runs from the constructor; FinishStart relies on it being set
    // by then.
    avatar_ = new OwnAvatar(*runner_, models_.settings, options_.imageLimits, this);
    connect(avatar_, &OwnAvatar::statusChanged, window_->searchPage(), &SearchPage::ShowStatus);
    connect(window_->avatar(), &ui::ClickLabel::doubleClicked, this,
            &ClientInstance::OpenAvatarWindow);
}

void ClientInstance::Start() {
    tray_->Add(QString::fromUtf16(kTrayTip));
    tray_->SetImage(window_->trayIconFile());
    // The view shows names from the start, matching the showNames given to Create in FinishStart.
    chatView_.SetShowNames(true);
    window_->chatPage()->input()->setFont(InputFont());
    // Without a config folder, start-up finishes at once with empty profiles. Their source is not
    // Loaded, so the built-in avatar shows and no songs are read.
    if (!options_.configDir) {
        FinishStart(platform::IniProfile(), platform::IniProfile());
        return;
    }
    const ConfigLocation location(*options_.configDir);
    // location is captured by value, because the read may run on another thread after Start
    // returns. The stop flag is not consulted.
    const auto read = [location](const std::atomic<bool>&) { return ReadStartFiles(location); };
    const auto done = [this](const StartFiles& files) { FinishStart(files.settings, files.songs); };
    // When the runner refuses the job, the files are read on this thread and start-up finishes
    // before Start returns.
    if (!runner_->Run(read, done))
        done(ReadStartFiles(location));
}

void ClientInstance::FinishStart(const platform::IniProfile& settingsFile,
                                 const platform::IniProfile& songsFile) {
    // Closed before the files were read: the program is ending.
    if (ending_)
        return;
    // Only a profile that was actually loaded is applied. Otherwise the models keep their defaults
    // and the avatar is the built-in one.
    if (settingsFile.source() == platform::IniProfile::Source::Loaded) {
        const SettingsFile::Values values = SettingsFile::Read(settingsFile);
        SettingsFile::Apply(values, models_.settings, models_.room);
        avatar_->Load(values.Of(SettingsFile::kAvatarKey));
    } else {
        avatar_->ShowBuiltIn();
    }
    if (songsFile.source() == platform::IniProfile::Source::Loaded)
        ReadListFromProfile(songsFile, models_.requestedSongs);

    ChatPage* chat = window_->chatPage();
    QWidget* host = chat->chatHost();
    // The view is made only now, at the host's current size with no border. Create starts the
    // history afresh with the welcome notice.
    chatView_.Create(host, 0, 0, host->width(), host->height(), 0, true);
    window_->show();
    if (models_.settings.connectAtStartTicked())
        connection_->ConnectToServer(false);
    chat->input()->setFocus(Qt::OtherFocusReason);
    // started_ is set last, so an exit before this point saves nothing.
    started_ = true;
    emit started();
}

void ClientInstance::OpenEmoticonPicker() {
    // Only one picker exists at a time; a second click brings the open one forward.
    if (picker_) {
        picker_->raise();
        picker_->activateWindow();
        return;
    }
    EmoticonPicker::Services services;
    services.share = [this](const QString& url) { return outgoing_->SharePicture(url); };
    picker_ =
        new EmoticonPicker(window_.get(), std::move(services), CatalogBaseNow().toStdString());
    picker_->show();
}

QString ClientInstance::CatalogBaseNow() const {
    // A catalogBase set in Options wins. Otherwise the base follows the current server IP.
    return options_.catalogBase.isEmpty() ? CatalogBase(models_.settings.serverIp())
                                          : options_.catalogBase;
}

void ClientInstance::OpenAvatarWindow() {
    if (avatarWindow_) {
        avatarWindow_->raise();
        avatarWindow_->activateWindow();
        return;
    }
    avatarWindow_ = new AvatarWindow(window_.get());
    connect(avatarWindow_, &AvatarWindow::changeRequested, avatar_, &OwnAvatar::Change);
    connect(avatarWindow_, &AvatarWindow::galleryRequested, this, [this] {
        const QUrl gallery(QString::fromUtf16(AvatarWindow::kGalleryUrl));
        // The openUrl hook replaces the desktop browser, for example in tests.
        if (options_.openUrl)
            options_.openUrl(gallery);
        else
            QDesktopServices::openUrl(gallery);
    });
    avatarWindow_->show();
}

void ClientInstance::SaveSettingsAndExit(ExitPath path) {
    // A second exit, say the window closed after the server already closed, returns here.
    if (ending_)
        return;
    ending_ = true;
    // Before start-up has read the files the models hold no settings of the
    // user's: saving them would overwrite the user's own.
    if (started_ && options_.configDir)
        SaveFiles(path);
    window_->hide();
    // The exit code is always 0, whatever the path and whether the files were written.
    emit finished(0);
}

void ClientInstance::SaveFiles(ExitPath path) {
    // Done here and now: it is the last thing the program does, and the
    // files are written whole or not at all (the INI layer's atomic save).
    const ConfigLocation location(*options_.configDir);
    // e.ini is read again at exit, so the values are written into the file as it is now, not into
    // an empty profile.
    platform::IniProfile settingsFile = platform::IniProfile::Load(location.settingsPath());
    if (settingsFile.source() == platform::IniProfile::Source::Unreadable) {
        // A file that is there but cannot be read is not replaced blindly.
        Warn(location.settingsPath());
    } else {
        // Only a close by the window system stores the box under the NamesShown key; the close
        // buttons and a server close use AtStart.
        SettingsFile::Write(settingsFile, models_.settings, models_.room,
                            path == ExitPath::WindowClosed ? SettingsFile::ConnectKey::NamesShown
                                                           : SettingsFile::ConnectKey::AtStart);
        // Folder::Create makes the config folder if it is not there yet.
        if (!settingsFile.Save(location.settingsPath(), platform::IniProfile::Folder::Create))
            Warn(location.settingsPath());
    }
    // The requested songs are written together with the requested page's list view settings; a
    // failure only warns.
    if (!SaveListToIni(models_.requestedSongs,
                       ListViewSettingsOf(*window_->requestedPage()->list()), location.songsPath(),
                       false, platform::IniProfile::Folder::Create))
        Warn(location.songsPath());
}

}  // namespace vinylo::client
