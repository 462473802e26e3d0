#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "catalog/catalog_arguments.h"

namespace vinylo::platform {
class UnixSignals;
}

namespace vinylo::catalog {

class CatalogService;
class PictureStore;
class SongLibrary;

// Start-up of vinylo_catalog: the library folder, the picture folder, the HTTP
// service and the first scan; rescans on SIGHUP. It reports one line when it is
// serving (address, library, song count, once the first scan is done) and one
// per later scan; failures to start are reported and Start() gives false.
class CatalogProgram : public QObject {
    Q_OBJECT
public:
    struct Services {
        // Takes each report line. Unset: stderr.
        std::function<void(const QString& line)> report;
    };

    explicit CatalogProgram(CatalogArguments arguments, Services services = {});
    ~CatalogProgram() override;

    bool Start();

    SongLibrary& library() const { return *library_; }
    int port() const;

private:
    void Scanned(qsizetype songs, bool truncated);
    QString ServingAddress() const;

    CatalogArguments arguments_;
    std::function<void(const QString& line)> report_;
    std::unique_ptr<SongLibrary> library_;
    std::unique_ptr<PictureStore> pictures_;
    std::unique_ptr<CatalogService> service_;
    std::unique_ptr<platform::UnixSignals> hangup_;
    bool firstScanDone_ = false;
};

}  // namespace vinylo::catalog
