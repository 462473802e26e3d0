/*
 * Builds the catalogue's base URL and resource paths by joining the header's path constants with
 * the parts given, which are inserted as they are, without escaping.
 */
#include "protocol/catalog_api.h"

namespace vinylo::protocol::catalog_api {

std::string BaseUrl(std::string_view host, int port) {
    return "http://" + std::string(host) + ":" + std::to_string(port);
}

std::string UrlOf(std::string_view base, std::string_view path) {
    while (base.ends_with('/'))
        base.remove_suffix(1);
    return std::string(base) + std::string(path);
}

std::string SongPath(std::string_view id, std::string_view extension) {
    std::string path = std::string(kSongsPath) + std::string(id);
    // An empty extension leaves out the dot too, matching the route's optional extension group.
    if (!extension.empty())
        path.append(".").append(extension);
    return path;
}

std::string CoverPath(std::string_view id) {
    return std::string(kCoversPath) + std::string(id);
}

std::string AvatarPath(std::string_view name) {
    return std::string(kAvatarsPath) + std::string(name) + ".png";
}

std::string PicturePath(std::string_view fileName) {
    return std::string(kPicturesPath) + std::string(fileName);
}

std::string EmoticonPath(std::string_view dir, std::string_view name, std::string_view variant) {
    std::string path(kEmoticonsPath);
    path.append(dir).append("/2018new_").append(name).append("_").append(variant).append(".png");
    return path;
}

}  // namespace vinylo::protocol::catalog_api
