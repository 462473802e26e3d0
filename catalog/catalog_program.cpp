/*
 * Starts the catalogue from its parsed arguments. It checks the music folder, opens the picture
 * store and starts the HTTP service on its own thread. It then wires SIGHUP and scan reports to
 * the library before the first rescan. The library and picture store are owned here and lent to
 * the service by reference, so the service is released before them. The serving line waits for the
 * first scan, since only then is the song count known.
 */
#include "catalog/catalog_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>

#include "catalog/catalog_service.h"
#include "catalog/picture_store.h"
#include "catalog/song_library.h"
#include "platform/unix_signals.h"

namespace vinylo::catalog {

CatalogProgram::CatalogProgram(CatalogArguments arguments, Services services)
    : arguments_(std::move(arguments)), report_(std::move(services.report)) {
    // Without a reporter, each line goes to stderr prefixed with the program's name.
    if (!report_) {
        report_ = [](const QString& line) {
            std::fprintf(stderr, "vinylo_catalog: %s\n", qPrintable(line));
        };
    }
}

CatalogProgram::~CatalogProgram() {
    // The service reads the library and the pictures: it stops first.
    service_.reset();
}

int CatalogProgram::port() const {
    // 0 before Start succeeds, and after a failed start.
    return service_ ? service_->port() : 0;
}

bool CatalogProgram::Start() {
    const QFileInfo folder(arguments_.library);
    if (!folder.isDir()) {
        report_(QStringLiteral("the library %1 is not a folder").arg(arguments_.library));
        return false;
    }
    // The library root is the folder's canonical path, encoded for the file system.
    library_ =
        std::make_unique<SongLibrary>(QFile::encodeName(folder.canonicalFilePath()).toStdString());

    QString dataDir = arguments_.dataDir;
    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/vinylo_catalog");
    pictures_ = std::make_unique<PictureStore>(dataDir + QStringLiteral("/pictures"),
                                               int64_t{arguments_.pictureCapMiB} << 20);
    // An unwritable picture folder is reported but does not stop the start; only uploads are
    // refused.
    if (!pictures_->usable())
        report_(QStringLiteral("cannot create %1: picture uploads are refused")
                    .arg(pictures_->folder()));

    CatalogService::Options options;
    options.publicUrl = arguments_.publicUrl.toStdString();
    options.roomUrl = arguments_.roomUrl.toStdString();
    service_ = std::make_unique<CatalogService>(*library_, *pictures_, options);
    if (!service_->Start(arguments_.address.toStdString(), arguments_.port)) {
        report_(QStringLiteral("cannot listen on %1 port %2")
                    .arg(arguments_.address)
                    .arg(arguments_.port));
        // Dropping the failed service makes port() report 0 again.
        service_.reset();
        return false;
    }

    // Connected only once the service is listening, so the first scan's report can already give
    // the bound port.
    connect(library_.get(), &SongLibrary::scanned, this, &CatalogProgram::Scanned);
    hangup_ = std::make_unique<platform::UnixSignals>(std::initializer_list<int>{SIGHUP});
    connect(hangup_.get(), &platform::UnixSignals::received, library_.get(), &SongLibrary::Rescan);
    library_->Rescan();
    return true;
}

QString CatalogProgram::ServingAddress() const {
    if (!arguments_.publicUrl.isEmpty())
        return arguments_.publicUrl;
    // With --port 0 this shows the port actually bound, since port() asks the service.
    return QStringLiteral("http://%1:%2").arg(arguments_.address).arg(port());
}

void CatalogProgram::Scanned(qsizetype songs, bool truncated) {
    const QString more =
        truncated ? QStringLiteral(" (the rest left out: too many files)") : QString();
    if (!firstScanDone_) {
        firstScanDone_ = true;
        report_(QStringLiteral("serving %1, library %2, %3 songs%4")
                    .arg(ServingAddress(), QFile::decodeName(library_->root().c_str()))
                    .arg(songs)
                    .arg(more));
    } else {
        report_(QStringLiteral("library rescanned: %1 songs%2").arg(songs).arg(more));
    }
}

}  // namespace vinylo::catalog
