#pragma once

#include <string>
#include <string_view>

#include "catalog/song.h"

namespace vinylo::catalog {

// The absolute URLs the catalogue's answers carry, and the hosts it trusts.
// Its paths and routes are protocol/catalog_api.h.
class CatalogUrls {
public:
    // The base of every URL in an answer: `publicUrl` when given (without a
    // trailing "/"), else "http://" + the request's Host header when that is a
    // plain host name or address with an optional port, else the address the
    // request came in on.
    static std::string Base(std::string_view publicUrl, std::string_view hostHeader,
                            std::string_view localAddress, int localPort);

    // Whether an Origin header names the catalogue itself: the page that sent
    // the request was loaded from the public URL, from the host the request
    // names (the LAN address, a host name ...), or from the address it came in
    // on. "null" and anything that is not a plain http origin are not.
    static bool IsOwnOrigin(std::string_view origin, std::string_view publicUrl,
                            std::string_view hostHeader, std::string_view localAddress,
                            int localPort);

    static std::string SongUrl(std::string_view base, const Song& song);
    static std::string CoverUrl(std::string_view base, const Song& song);
    static std::string PictureUrl(std::string_view base, std::string_view fileName);

    // "http://host[:port]" with nothing after it, or an empty text when `url` is not
    // one (used to check --public-url).
    static std::string NormalisedBase(std::string_view url);

    // "ws://host[:port]/" (or wss://) with nothing after it, or an empty text
    // when `url` is not one (used to check --room).
    static std::string NormalisedRoomUrl(std::string_view url);

    // A Host header value that is safe to put into a URL.
    static bool PlainHost(std::string_view host);
};

}  // namespace vinylo::catalog
