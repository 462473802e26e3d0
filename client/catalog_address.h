#pragma once

#include <QString>
#include <string_view>

// Where the LAN's catalogue is: on the machine of the server setting, at
// its well-known port (protocol/catalog_api.h). The search, the default
// avatar, the emoticons and shared pictures all come from there, so a party
// needs no outside host.
namespace vinylo::client {

// "http://" + the server setting's address + ":" + the catalogue's port, no
// trailing slash.
QString CatalogBase(const QString& serverIp);

QString DefaultSearchEndpoint(const QString& serverIp);  // .../music/so/
QString DefaultAvatarUrl(const QString& serverIp);       // .../avatars/default.png
// Whether `url` is DefaultAvatarUrl of some address of digits and dots.
bool IsDefaultAvatarUrl(const QString& url);

// `path` on the catalogue at `base`, e.g. where pictures are uploaded.
QString CatalogUrl(const QString& base, std::string_view path);

}  // namespace vinylo::client
