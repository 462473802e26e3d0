#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_service.h"
#include "catalog/picture_store.h"
#include "catalog/song_library.h"
#include "platform/http_transfer.h"

namespace vinylo::catalog::testing {

// A library folder, a picture folder and the service over them on 127.0.0.1.
// Write the songs first, then Start().
class CatalogServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Scans the library (waiting for it) and starts serving.
    void Start(CatalogService::Options options = {});

    std::string In(const std::string& relative) const { return root_ + "/" + relative; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(service_->port()); }

    platform::HttpTransferResult Get(const std::string& path,
                                     std::vector<std::string> headerLines = {}) const;
    platform::HttpTransferResult Post(const std::string& path, const std::string& body,
                                      std::vector<std::string> headerLines = {}) const;

    // Sends `request` as it is on a fresh connection and returns everything the
    // server sends back until it closes the connection.
    std::string Raw(const std::string& request) const;
    // A connected socket to the service (closed by the caller), from
    // 127.0.0.1 or another loopback address ("127.0.0.2" ...).
    int Connect(const char* from = nullptr) const;

    QTemporaryDir temp_;
    std::string root_;     // the library folder
    std::string outside_;  // a folder beside it
    std::unique_ptr<SongLibrary> library_;
    std::unique_ptr<PictureStore> pictures_;
    std::unique_ptr<CatalogService> service_;
};

// Reads from `fd` until the server closes it; `closed` tells whether it did
// (rather than the socket's own time-out running out or a reset).
std::string ReadUntilClosed(int fd, bool* closed = nullptr);
// How many answers (status lines) a raw exchange holds.
int AnswersIn(const std::string& text);

// Everything after the header block of a raw HTTP answer.
std::string BodyOf(const std::string& answer);
// The status code of a raw HTTP answer (0 when there is none).
int StatusOf(const std::string& answer);

}  // namespace vinylo::catalog::testing
