/*
 * Builds a GET request with a fixed Accept header and agent, then runs it under the given limits,
 * cancel flag and shared budget.
 */
#include "platform/fetch_url.h"

namespace vinylo::platform {

QByteArray FetchUrl(std::string_view url, const HttpLimits& limits, const std::atomic<bool>* cancel,
                    SharedByteBudget* budget) {
    HttpTransferRequest request;
    request.url = std::string(url);
    request.headerLines = {"Accept: */*"};
    request.agent = kDefaultAgent;
    request.cancel = cancel;
    request.budget = budget;
    HttpTransferResult result = RunHttpTransfer(request, limits);
    // A cancelled or failed transfer, or any status outside 200–299, yields empty bytes: 404 or an
    // unfollowed 302 gives empty, 200 gives the body.
    if (!result.completed || result.status < 200 || result.status > 299)
        return {};
    return QByteArray(result.body.data(), static_cast<qsizetype>(result.body.size()));
}

}  // namespace vinylo::platform
