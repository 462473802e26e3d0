// vinylo_catalog: the LAN's own music catalogue.
#include <sys/resource.h>

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "catalog/catalog_arguments.h"
#include "catalog/catalog_program.h"
#include "catalog/tag_reader.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto parsed = vinylo::catalog::ParseCatalogArguments(arguments);
    if (!parsed.arguments) {
        std::fprintf(stderr, "vinylo_catalog: %s\n\n%s", qPrintable(parsed.error),
                     qPrintable(vinylo::catalog::CatalogUsage()));
        return 2;
    }
    if (parsed.arguments->help) {
        std::fputs(qPrintable(vinylo::catalog::CatalogUsage()), stdout);
        return 0;
    }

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
