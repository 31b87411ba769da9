#pragma once
// A one-purpose HTTPS server for the usage-ping tests: listens on 127.0.0.1 (a free port),
// takes TLS connections one at a time and records the raw bytes of each HTTP request. It
// answers "204 No Content", or holds the connection open without a word until release():
// after the request (Hold), or before the TLS handshake has begun (HoldHandshake).

#include <openssl/ssl.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace window_test {

// A throw-away certificate authority and a server certificate for "localhost" signed by it,
// made with the openssl command line in `dir`.
struct TestCertificates {
    std::filesystem::path ca;          // the authority's certificate (PEM)
    std::filesystem::path server_cert; // "localhost" (subjectAltName DNS:localhost)
    std::filesystem::path server_key;
};
TestCertificates make_test_certificates(const std::filesystem::path& dir);

class TlsServer {
public:
    enum class Mode { Answer, Hold, HoldHandshake };

    TlsServer(const TestCertificates& certificates, Mode mode);
    ~TlsServer();

    int port() const { return port_; }

    // Waits up to `seconds` for the next complete request (headers and Content-Length body).
    std::optional<std::string> wait_request(int seconds);
    // Accepted TCP connections so far, with or without a request.
    int connections();
    // Waits up to `seconds` for the first connection to be accepted.
    bool wait_connection(int seconds);
    // Waits until the connection in progress (if any) has ended.
    void wait_idle(int seconds);
    // Lets a held connection go (the server then closes it).
    void release();

private:
    void serve();
    void handle(int socket);

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    struct ContextDeleter {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };
    std::unique_ptr<SSL_CTX, ContextDeleter> context_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::size_t taken_ = 0;
    int connections_ = 0;
    bool busy_ = false;
    bool released_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace window_test
