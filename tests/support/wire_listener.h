#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "tests/support/wire_client.h"

namespace vinylo::testing {

// A plain listening socket on 127.0.0.1 with an ephemeral port, for tests of
// a client: each accepted connection is a WireClient that reads and stamps
// blocks as they arrive. Nothing is accepted until Accept is called, so a
// small backlog fills up with connections nobody takes.
class WireListener {
public:
    struct Options {
        int backlog = 16;
        int receiveBufferBytes = 0;  // for accepted connections; 0: the system's default
    };

    WireListener();
    explicit WireListener(Options options);
    ~WireListener();
    WireListener(const WireListener&) = delete;
    WireListener& operator=(const WireListener&) = delete;

    bool IsListening() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

    // The next connection, waiting at most `timeout` for one; null if none came.
    std::unique_ptr<WireClient> Accept(std::chrono::milliseconds timeout,
                                       WireClient::Options options = {});

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace vinylo::testing
