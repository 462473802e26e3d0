#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vinylo::server {

// The LAN's catalogue as the server names it to clients: the pictures that
// stand for the operator and for the system robot are the catalogue's (their
// paths are in protocol/catalog_api.h).
struct CatalogueUrls {
    // Where the catalogue usually is: this machine, at the catalogue's port,
    // by the first address the LAN can reach (127.0.0.1 without one).
    static QString Default();

    // The address of `path` in the catalogue at `base` ("http://host:port",
    // trailing slashes ignored), as GBK bytes for the wire.
    static std::string Picture(const QString& base, std::string_view path);
};

}  // namespace vinylo::server
