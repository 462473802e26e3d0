/*
 * Builds the absolute URLs that catalogue answers carry and checks host, origin and configured
 * base texts. PlainHost is the common gate: a host passes only as a name made of letters, digits,
 * '.', '-' and '_', or as a bracketed hex address, either one with an optional numeric port up to
 * 65535. NormalisedBase, NormalisedRoomUrl, Base and IsOwnOrigin all run their host parts through
 * it. Base picks the URL prefix, and SongUrl, CoverUrl and PictureUrl join that prefix to the
 * paths from protocol::catalog_api.
 */
#include "catalog/catalog_urls.h"

#include <algorithm>
#include <cctype>

#include "protocol/catalog_api.h"

namespace vinylo::catalog {
namespace {

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// Takes one to five digits with a value of at most 65535; the length check comes first so stoi
// never sees a number too big for an int. "8080" passes, while "70000", "" and "80a" fail.
bool PortText(std::string_view port) {
    if (port.empty() || port.size() > 5)
        return false;
    return std::all_of(port.begin(), port.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
           std::stoi(std::string(port)) <= 65535;
}

// The extension of a relative path for a song URL: a player may look at it
// before the content. Lower case letters and digits only, else none.
std::string ExtensionOf(const std::string& relativePath) {
    const size_t dot = relativePath.rfind('.');
    // The dot must come after the last '/', so "a.b/song" has no extension while "dir/Song.MP3"
    // gives "mp3".
    if (dot == std::string::npos || relativePath.find('/', dot) != std::string::npos)
        return {};
    std::string ext = relativePath.substr(dot + 1);
    // Empty text, as in "song.", and anything longer than five characters give no extension at
    // all.
    if (ext.empty() || ext.size() > 5)
        return {};
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
    }
    return ext;
}

}  // namespace

bool CatalogUrls::PlainHost(std::string_view host) {
    if (host.empty() || host.size() > 255)
        return false;
    std::string_view name = host;
    std::string_view port;
    // Bracketed address form: only hex digits, ':' and '.' may appear inside, followed by nothing
    // or by ":port". "[::1]:8080" passes; "[fe80::1%eth0]" fails on the '%'.
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string_view inside = host.substr(1, close - 1);
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return false;
        const std::string_view rest = host.substr(close + 1);
        if (rest.empty())
            return true;
        return rest.front() == ':' && PortText(rest.substr(1));
    }
    // Without brackets the first colon splits name from port, so "a:b:c" fails because "b:c" is
    // not digits.
    if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (!PortText(port))
            return false;
    }
    return !name.empty() && std::all_of(name.begin(), name.end(), IsHostChar);
}

std::string CatalogUrls::NormalisedBase(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (url.substr(0, kScheme.size()) != kScheme)
        return {};
    std::string_view host = url.substr(kScheme.size());
    while (!host.empty() && host.back() == '/')
        host.remove_suffix(1);
    if (!PlainHost(host))
        return {};
    return std::string(kScheme) + std::string(host);
}

std::string CatalogUrls::NormalisedRoomUrl(std::string_view url) {
    for (const std::string_view scheme : {std::string_view("ws://"), std::string_view("wss://")}) {
        if (url.substr(0, scheme.size()) != scheme)
            continue;
        std::string_view host = url.substr(scheme.size());
        // Only one trailing slash is removed here, and exactly one is put back on success.
        if (!host.empty() && host.back() == '/')
            host.remove_suffix(1);
        if (!PlainHost(host))
            return {};
        return std::string(scheme) + std::string(host) + "/";
    }
    return {};
}

std::string CatalogUrls::Base(std::string_view publicUrl, std::string_view hostHeader,
                              std::string_view localAddress, int localPort) {
    // A given publicUrl is returned exactly as passed, with no check at this point.
    if (!publicUrl.empty())
        return std::string(publicUrl);
    if (PlainHost(hostHeader))
        return "http://" + std::string(hostHeader);
    const bool v6 = localAddress.find(':') != std::string_view::npos;
    return "http://" + (v6 ? "[" + std::string(localAddress) + "]" : std::string(localAddress)) +
           ":" + std::to_string(localPort);
}

bool CatalogUrls::IsOwnOrigin(std::string_view origin, std::string_view publicUrl,
                              std::string_view hostHeader, std::string_view localAddress,
                              int localPort) {
    // Scheme and host compare without regard to case; port 80 may go unsaid.
    const auto canonical = [](std::string_view base) {
        std::string text(base);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (text.ends_with(":80"))
            text.resize(text.size() - 3);
        return text;
    };
    const std::string asked = NormalisedBase(origin);
    if (asked.empty() || asked.size() != origin.size())
        return false;
    const std::string mine = canonical(asked);
    const std::string ownPublic = NormalisedBase(publicUrl);
    // An origin is accepted when it equals any one of three bases: the normalised public URL, the
    // Host header when it is plain, or the local address and port the request arrived on.
    return (!ownPublic.empty() && canonical(ownPublic) == mine) ||
           (PlainHost(hostHeader) && canonical("http://" + std::string(hostHeader)) == mine) ||
           canonical(Base({}, {}, localAddress, localPort)) == mine;
}

std::string CatalogUrls::SongUrl(std::string_view base, const Song& song) {
    // The extension is empty when the path has none usable, and SongPath receives it in that form.
    const std::string ext = ExtensionOf(song.relativePath);
    return std::string(base) + protocol::catalog_api::SongPath(song.id, ext);
}

std::string CatalogUrls::CoverUrl(std::string_view base, const Song& song) {
    return std::string(base) + protocol::catalog_api::CoverPath(song.id);
}

std::string CatalogUrls::PictureUrl(std::string_view base, std::string_view fileName) {
    return std::string(base) + protocol::catalog_api::PicturePath(fileName);
}

}  // namespace vinylo::catalog
