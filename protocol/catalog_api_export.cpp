// The catalogue's HTTP face (catalog_api.h) for what is not C++:
//   vinylo_catalog_api js OUT.js   the web page's module of paths (at build time)
//   vinylo_catalog_api port        the catalogue's default port (for tools/run.sh)
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/catalog_api.h"

namespace {

namespace api = vinylo::protocol::catalog_api;

// The paths the page asks for; it is served by the catalogue, so they are
// relative to where it came from.
constexpr std::pair<std::string_view, std::string_view> kPagePaths[] = {
    {"kSearchPath", api::kSearchPath},
    {"kPicturesPath", api::kPicturesPath},
    {"kConfigPath", api::kConfigPath},
    {"kDefaultAvatarPath", api::kDefaultAvatarPath},
    {"kOperatorAvatarPath", api::kOperatorAvatarPath},
};

std::string PageModule() {
    std::string module =
        "// The catalogue's paths, written by the build from protocol/catalog_api.h.\n";
    for (const auto& [name, path] : kPagePaths)
        module += "export const " + std::string(name) + " = '" + std::string(path) + "';\n";
    return module;
}

int Usage() {
    std::fprintf(stderr, "usage: vinylo_catalog_api js OUT.js | port\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "port" && argc == 2) {
        std::printf("%d\n", api::kDefaultPort);
        return 0;
    }
    if (what == "js" && argc == 3) {
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << PageModule();
        out.close();
        if (!out) {
            std::fprintf(stderr, "vinylo_catalog_api: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    return Usage();
}
