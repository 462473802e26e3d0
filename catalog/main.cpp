// vinylo_catalog: the LAN's own music catalogue.
#include <sys/resource.h>

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "catalog/catalog_arguments.h"
#include "catalog/catalog_program.h"
#include "catalog/tag_reader.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
    const auto parsed =
        vinylo::catalog::ParseCatalogArguments(vinylo::platform::ArgumentList(argc, argv));
    if (const auto code =
            vinylo::platform::UsageExit("vinylo_catalog", parsed, vinylo::catalog::CatalogUsage()))
        return *code;

    QCoreApplication app(argc, argv);
    // A peer that goes away mid-answer must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Every guest's phone may hold a few connections: take all the files the
    // system allows this process (the server bounds connections below that).
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    vinylo::catalog::TagReader::SilenceDiagnostics();

    vinylo::catalog::CatalogProgram program(*parsed.arguments);
    if (!program.Start())
        return 1;
    return app.exec();
}
