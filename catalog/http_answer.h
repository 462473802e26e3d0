#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vinylo::catalog {

// One answer on its way out: the head, made from a handler's Response, and
// then its body, a piece at a time. A body from a content provider is asked
// for a piece only when the last one has been sent, so an answer holds at
// most one piece in memory however large it is and however slowly it is read.
//
// Every head carries Date and "X-Content-Type-Options: nosniff"; the framing
// headers (Content-Length, Transfer-Encoding, Connection, Keep-Alive) are
// always ours, whatever the handler set.
class HttpAnswer {
public:
    struct Options {
        bool headOnly = false;  // HEAD: the head alone
        bool http10 = false;
        bool close = false;                        // the connection closes after this answer
        std::chrono::milliseconds idleTime{5000};  // for the Keep-Alive header
        size_t requestsLeft = 100;
    };

    HttpAnswer() = default;
    HttpAnswer(const HttpAnswer&) = delete;  // its sink points back at it
    HttpAnswer& operator=(const HttpAnswer&) = delete;

    void Start(httplib::Response response, const Options& options);

    // The bytes to send next; empty when the answer is all sent or has failed.
    std::string_view Pending();
    void Sent(size_t bytes);
    // A content provider failed, or gave nothing: the connection must close
    // (what was sent cannot be taken back).
    bool failed() const { return failed_; }
    // The head says the connection closes after it (asked for, or the body
    // ends only when the connection does: no length was known).
    bool closesConnection() const { return closes_; }
    // Lets go of the response (its content provider's releaser runs).
    void Clear();

    // A whole answer with an empty body and "Connection: close".
    static std::string Refusal(int status);
    static const char* Reason(int status);

private:
    enum class Kind { None, Body, Sized, Chunked, UntilClose };

    void Produce();

    std::optional<httplib::Response> response_;
    Kind kind_ = Kind::None;
    std::string staging_;
    size_t staged_ = 0;  // bytes of staging_ already sent
    uint64_t offset_ = 0;
    uint64_t end_ = 0;
    bool done_ = true;
    bool failed_ = false;
    bool closes_ = false;
    bool finished_ = false;  // the provider said its body is done
    std::unique_ptr<httplib::DataSink> sink_;
};

}  // namespace vinylo::catalog
