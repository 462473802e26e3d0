#pragma once

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace vinylo::fuzz {

// Ends the run when a property is broken, saying which; libFuzzer keeps the
// input that broke it.
inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// The application object, made on the first call, for targets whose code
// needs one (queued signals, Qt's image format plugins). It lives as long as
// the process.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "vinylo_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

}  // namespace vinylo::fuzz
