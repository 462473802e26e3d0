#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vinylo::client {

// The user's own values: what the settings panel edits, what every outgoing
// message carries and what the settings file keeps. The widgets show and
// edit them; nothing else keeps a copy.
class ClientSettings : public QObject {
    Q_OBJECT

public:
    static constexpr char16_t kDefaultServerIp[] = u"192.168.9.25";
    static constexpr char16_t kDefaultPort[] = u"800";
    static constexpr char16_t kDefaultNickname[] = u"你的名字";
    static constexpr char16_t kTrue[] = u"真";
    static constexpr char16_t kFalse[] = u"假";

    explicit ClientSettings(QObject* parent = nullptr);

    // The server's dotted IPv4 address and port, as typed.
    const QString& serverIp() const { return serverIp_; }
    void SetServerIp(const QString& ip);
    const QString& serverPort() const { return serverPort_; }
    void SetServerPort(const QString& port);

    const QString& nickname() const { return nickname_; }
    void SetNickname(const QString& nickname);

    // The avatar's address, sent with every chat line and picture. While it
    // is the default one it follows the server IP; any other address is the
    // user's choice and stays.
    const QString& avatarUrl() const { return avatarUrl_; }
    void SetAvatarUrl(const QString& url);
    // The own avatar as shown in the side bar (image file bytes; empty:
    // none).
    const QByteArray& avatarPicture() const { return avatarPicture_; }
    void SetAvatarPicture(const QByteArray& bytes);

    // The two check boxes of the settings panel.
    bool popupTicked() const { return popupTicked_; }
    void SetPopupTicked(bool ticked);
    bool connectAtStartTicked() const { return connectAtStartTicked_; }
    void SetConnectAtStartTicked(bool ticked);

    // The pop-up setting as read at start ("真" shows balloons); it does not
    // change while the program runs, whatever the check box says.
    const QString& popupAtStart() const { return popupAtStart_; }
    void SetPopupAtStart(const QString& value) { popupAtStart_ = value; }
    bool BalloonsEnabled() const { return popupAtStart_ == QString::fromUtf16(kTrue); }

    // Where song searches are posted: the address set explicitly, else the
    // LAN's catalogue on the server's machine, following the server address.
    QString searchEndpoint() const;
    // Sets the address explicitly; it no longer follows the server address.
    void SetSearchEndpoint(const QString& url);
    // Back to following the server address.
    void FollowServerForSearch();
    bool searchEndpointExplicit() const { return searchEndpointExplicit_; }

signals:
    void serverIpChanged(const QString& ip);
    void serverPortChanged(const QString& port);
    void nicknameChanged(const QString& nickname);
    void avatarUrlChanged(const QString& url);
    void avatarPictureChanged(const QByteArray& bytes);
    void popupTickedChanged(bool ticked);
    void connectAtStartTickedChanged(bool ticked);
    // The endpoint in force changed (set, or followed the server address).
    void searchEndpointChanged(const QString& url);

private:
    QString serverIp_;
    QString serverPort_;
    QString nickname_;
    QString avatarUrl_;
    QByteArray avatarPicture_;
    bool popupTicked_ = false;
    bool connectAtStartTicked_ = false;
    QString popupAtStart_;
    QString searchEndpoint_;  // in force only when searchEndpointExplicit_
    bool searchEndpointExplicit_ = false;
};

}  // namespace vinylo::client
