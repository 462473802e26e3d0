#include "client/picture_upload.h"

#include <QFile>
#include <nlohmann/json.hpp>

namespace vinylo::client {

std::optional<std::string> UploadPicture(const QString& path, const std::string& uploadUrl,
                                         const std::atomic<bool>* cancel,
                                         const platform::HttpLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit tells a file of exactly 8 MiB apart from a larger one, which
    // is rejected.
    const QByteArray bytes = file.read(kMaxUploadBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxUploadBytes)
        return std::nullopt;

    platform::HttpTransferRequest request;
    request.url = uploadUrl;
    request.verb = "POST";
    request.headerLines = {"Content-Type: application/octet-stream"};
    request.body = bytes.toStdString();
    request.followRedirects = false;
    request.cancel = cancel;
    const platform::HttpTransferResult result = platform::RunHttpTransfer(request, limits);
    if (!result.completed || result.status < 200 || result.status > 299)
        return std::nullopt;
    // With exceptions off, invalid JSON yields a discarded value, which fails is_object below.
    const nlohmann::json answer = nlohmann::json::parse(result.body, nullptr, false);
    if (!answer.is_object() || !answer.contains("url") || !answer["url"].is_string())
        return std::nullopt;
    const std::string url = answer["url"].get<std::string>();
    // Only an address every client can fetch, and nothing that could break
    // the message it travels in.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return std::nullopt;
    if (url.find_first_of("\r\n\0|", 0, 4) != std::string::npos || url.size() > 2048)
        return std::nullopt;
    return url;
}

}  // namespace vinylo::client
