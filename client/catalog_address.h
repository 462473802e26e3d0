#pragma once

#include <QString>

// Where the LAN's catalogue is: on the machine of the server setting, at
// its well-known port. The search, the default avatar, the emoticons and
// shared pictures all come from there, so a party needs no outside host.
namespace vinylo::client {

inline constexpr int kCatalogPort = 8080;

// "http://" + the server setting's address + ":8080", no trailing slash.
QString CatalogBase(const QString& serverIp);

QString DefaultSearchEndpoint(const QString& serverIp);  // .../music/so/
QString DefaultAvatarUrl(const QString& serverIp);       // .../avatars/default.png
QString EmoticonHost(const QString& serverIp);           // the base: the paths follow
QString PictureUploadUrl(const QString& serverIp);       // .../pictures/

}  // namespace vinylo::client
