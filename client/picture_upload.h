#pragma once

#include <QString>
#include <atomic>
#include <optional>
#include <string>

#include "platform/http_transfer.h"

namespace vinylo::client {

// A picture file larger than this is no chat picture (the catalogue takes
// no more either).
inline constexpr qint64 kMaxUploadBytes = qint64{8} << 20;

inline const platform::HttpLimits kUploadLimits{
    .connectTimeout = platform::kConnectTimeout,
    .totalTimeout = std::chrono::seconds(30),
    .maxRedirects = 0,
    .maxBodyBytes = 64u << 10,  // the answer: a short JSON object
    .caFile = {},
};

// Reads the picture file and posts it to the catalogue's picture store at
// `uploadUrl`; the address the catalogue gives it, or nothing when the
// file cannot be read, is empty or too large, or the catalogue refuses it or
// cannot be reached. Blocks: run it off the GUI thread.
std::optional<std::string> UploadPicture(const QString& path, const std::string& uploadUrl,
                                         const std::atomic<bool>* cancel = nullptr,
                                         const platform::HttpLimits& limits = kUploadLimits);

}  // namespace vinylo::client
