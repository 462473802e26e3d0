#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <memory>
#include <stdexcept>

namespace vinylo::testing {
namespace {

// Lowers each byte through unsigned char, so bytes above 127 are valid tolower input; strings of
// different lengths fail before any byte is compared.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs from both ends, so "  text/html\t" becomes "text/html".
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// One accepted connection, plain or TLS.
class Connection {
public:
    // With no TLS context the connection is plain and ready at once. Otherwise the handshake
    // blocks the serving thread here, and any failure sets failed_, after which Read returns -1
    // and WriteAll returns false.
    Connection(int fd, SSL_CTX* tls) : fd_(fd) {
        if (tls == nullptr)
            return;
        ssl_ = SSL_new(tls);
        if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1 || SSL_accept(ssl_) != 1) {
            failed_ = true;
        }
    }
    // SSL_free accepts nullptr, so plain connections need no check; the socket itself is closed by
    // Serve, not here.
    ~Connection() { SSL_free(ssl_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool failed() const { return failed_; }

    // Ends the sending side (a TLS close notice first).
    void FinishSending() {
        // The close notice is skipped after a failed handshake; SHUT_WR then gives the client end
        // of stream.
        if (ssl_ != nullptr && !failed_)
            SSL_shutdown(ssl_);
        ::shutdown(fd_, SHUT_WR);
    }

    // Every SSL_read result of 0 or less, a clean TLS close included, becomes -1, which Serve
    // treats as end of input, the same as recv returning 0.
    ssize_t Read(char* buffer, size_t size) {
        if (failed_)
            return -1;
        if (ssl_ == nullptr)
            return ::recv(fd_, buffer, size, 0);
        const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
        return n > 0 ? n : -1;
    }

    // False when the peer is gone.
    bool WriteAll(std::string_view data) {
        // Loops because send and SSL_write may take only part of the data. MSG_NOSIGNAL keeps a
        // vanished plain peer from raising SIGPIPE; the TLS path relies on the constructor
        // ignoring SIGPIPE instead.
        while (!data.empty() && !failed_) {
            const ssize_t n = ssl_ == nullptr
                                  ? ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL)
                                  : SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return !failed_;
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool failed_ = false;
};

// Lets unique_ptr free OpenSSL objects with their own free functions, given as template arguments
// so the deleter has no state.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;

// The certificate is set as both subject and issuer, which a value such as the "hash" key
// identifier needs. X509_add_ext stores a copy, so the local extension is freed afterwards.
void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr)
        throw std::runtime_error("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// The BIO is freed before the result is checked, so the file handle is released on failure too;
// PEM writers return 1 on success.
void WritePem(const std::string& path, const std::function<int(BIO*)>& write) {
    BIO* bio = BIO_new_file(path.c_str(), "w");
    if (bio == nullptr)
        throw std::runtime_error("cannot write " + path);
    const int ok = write(bio);
    BIO_free(bio);
    if (ok != 1)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Scans in the order sent, so a repeated header gives its first value, and lines without a colon
// are skipped; "content-length:  12 " matches "Content-Length" and yields "12".
std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& line : headerLines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && EqualsIgnoringCase(Trim(line.substr(0, colon)), name)) {
            return Trim(std::string_view(line).substr(colon + 1));
        }
    }
    return {};
}

// Makes a P-256 key and a version 3 certificate (the value 2 stands for v3) with serial 1, valid
// from one hour before now to 24 hours after.
TlsIdentity MakeTestCertificate(const std::string& dir) {
    KeyPtr key(EVP_EC_gen("P-256"));
    CertPtr cert(X509_new());
    if (!key || !cert)
        throw std::runtime_error("key or certificate");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("sign");

    // The file names are fixed inside dir, so a second call there overwrites them. The key is
    // written without a passphrase, so the TLS constructor can load it directly.
    TlsIdentity identity{dir + "/test-cert.pem", dir + "/test-key.pem"};
    WritePem(identity.certFile, [&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    WritePem(identity.keyFile, [&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return identity;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    Listen();
}

// On failure the context is freed and the constructor throws before Listen, so no thread is
// started.
LoopbackHttpServer::LoopbackHttpServer(Handler handler, const TlsIdentity& tls)
    : handler_(std::move(handler)) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr ||
        SSL_CTX_use_certificate_file(context, tls.certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("TLS identity");
    }
    tlsContext_ = context;
    // OpenSSL writes to the socket without MSG_NOSIGNAL; a client that hangs
    // up early must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    Listen();
}

// Binding port 0 lets the kernel choose a free port, which getsockname reads back into port_. The
// acceptor thread starts only after port_ is set.
void LoopbackHttpServer::Listen() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("socket");
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// Order matters. stopping_ is set first, then every socket is shut down so that blocked poll, recv
// or SSL_read calls return, and then stopped_ ends the neverAnswer, delay and drip waits. Only
// after that are the threads joined, because a worker still blocked on a silent client would never
// finish.
LoopbackHttpServer::~LoopbackHttpServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    {
        std::lock_guard lock(mutex_);
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    stopped_.notify_all();
    acceptor_.join();
    for (auto& worker : workers_)
        worker.join();
    ::close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
    return std::string(tlsContext_ != nullptr ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Returns a copy taken under the lock, so the caller may read it while workers keep appending.
std::vector<HttpRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t LoopbackHttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// The peak is raised at each accept and entries leave when Serve ends, so this counts connections
// served at the same time.
size_t LoopbackHttpServer::MostOpenConnections() const {
    std::lock_guard lock(mutex_);
    return mostOpen_;
}

// The 100 ms poll timeout bounds how long a stop request goes unseen. stopping_ is checked again
// under the mutex, so a socket accepted after the destructor's shutdown pass is closed rather than
// given a worker that nothing would wake.
void LoopbackHttpServer::AcceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            break;
        }
        openFds_.push_back(fd);
        mostOpen_ = std::max(mostOpen_, openFds_.size());
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

// Reads until the head's blank line and Content-Length bytes of body have arrived, or until the
// peer stops. headEnd is the offset of CR LF CR LF, so the body starts at headEnd + 4.
void LoopbackHttpServer::Serve(int fd) {
    Connection connection(fd, static_cast<SSL_CTX*>(tlsContext_));
    std::string data;
    char buffer[8192];
    size_t headEnd = std::string::npos;
    size_t contentLength = 0;
    bool complete = false;
    while (!complete && !connection.failed()) {
        const ssize_t n = connection.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd == std::string::npos)
                continue;
            // The head is parsed once, as soon as it is complete, only to learn Content-Length; a
            // request without that header counts as having no body.
            HttpRequest probe;
            size_t start = data.find("\r\n") + 2;
            while (start < headEnd) {
                const size_t end = data.find("\r\n", start);
                probe.headerLines.push_back(data.substr(start, end - start));
                start = end + 2;
            }
            const auto length = probe.Header("Content-Length");
            contentLength = length.empty() ? 0 : std::stoul(length);
        }
        // A head ending at offset 100 with Content-Length 5 is complete at 109 buffered bytes. Any
        // extra bytes stay in raw but not in body.
        complete = data.size() >= headEnd + 4 + contentLength;
    }

    // An incomplete request gets no handler call, no record and no answer; the connection is only
    // closed.
    HttpResponse response;
    if (complete) {
        HttpRequest request;
        request.raw = data;
        const size_t lineEnd = data.find("\r\n");
        const std::string requestLine = data.substr(0, lineEnd);
        // Splits the request line at its first two spaces: "GET /a?b=1 HTTP/1.1" gives "GET" and
        // "/a?b=1".
        const size_t sp1 = requestLine.find(' ');
        const size_t sp2 = requestLine.find(' ', sp1 + 1);
        request.method = requestLine.substr(0, sp1);
        request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t start = lineEnd + 2;
        while (start < headEnd) {
            const size_t end = data.find("\r\n", start);
            request.headerLines.push_back(data.substr(start, end - start));
            start = end + 2;
        }
        request.body = data.substr(headEnd + 4, contentLength);
        // The handler runs without the mutex, so it may call Requests or RequestCount; the request
        // is recorded only after it returns.
        response = handler_(request);
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }

    // neverAnswer keeps the thread and the socket until the destructor signals stopped_;
    // closeWithoutAnswer falls straight through to closing.
    if (complete && response.neverAnswer) {
        std::unique_lock lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_.load(); });
    } else if (complete && !response.closeWithoutAnswer) {
        if (response.delay.count() > 0) {
            std::unique_lock lock(mutex_);
            stopped_.wait_for(lock, response.delay, [this] { return stopping_.load(); });
        }
        std::string head =
            "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (response.addContentLength) {
            head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        // Sends one byte per drip interval and stops on server shutdown or a failed write; at 50
        // ms a 200-byte answer takes about 10 s.
        if (response.drip.count() > 0) {
            const std::string answer = head + response.body;
            for (const char byte : answer) {
                std::unique_lock lock(mutex_);
                if (stopped_.wait_for(lock, response.drip, [this] { return stopping_.load(); }))
                    break;
                lock.unlock();
                if (!connection.WriteAll(std::string_view(&byte, 1)))
                    break;
            }
        } else {
            connection.WriteAll(head);
            connection.WriteAll(response.body);
        }
    }
    // Every path ends here. The fd leaves openFds_ and is closed under the mutex, so the
    // destructor never shuts down a number that has already been closed and possibly reused.
    connection.FinishSending();
    std::lock_guard lock(mutex_);
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    ::close(fd);
}

}  // namespace vinylo::testing
