/*
 * Creates throw-away certificates with the openssl command line and runs a small HTTPS server on a
 * thread of its own. That thread loops in serve(), which accepts one connection at a time and
 * passes it to handle() for the handshake, the reading and the answer or hold. Finished requests,
 * the connection count and the state flags are shared with the test's thread under mutex_, and
 * changed_ is notified after each change a waiter may depend on. The certificates must exist
 * before a server is constructed, because the constructor loads them.
 */
#include "tls_server.h"

#include "tests/support/child_program.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace window_test {

namespace fs = std::filesystem;

namespace {

// Throws on a non-zero status, so certificate making stops at the first failing step. The message
// reads argv[1], so callers must pass at least two elements.
void run(const std::vector<std::string>& argv) {
    const test_support::Finished done = test_support::run_program(argv);
    if (done.status != 0) {
        throw std::runtime_error("failed: " + argv[0] + " " + argv[1] + ": " + done.err);
    }
}

// Content-Length of a request head, 0 when absent.
std::size_t content_length(const std::string& head) {
    // Header names are case-insensitive, so the search runs on a lower-case copy.
    std::string lower;
    for (char c : head) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The leading line break makes the name match only at the start of a header line, not inside
    // another name or value.
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    // 17 is the length of the search text: 2 for the line break, 15 for the name and colon.
    // strtoul skips the space and stops at the first non-digit, so "Content-Length: 20" gives 20.
    return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

} // namespace

TestCertificates make_test_certificates(const fs::path& dir) {
    fs::create_directories(dir);
    TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
    const fs::path ca_key = dir / "ca.key";
    const fs::path request = dir / "server.csr";
    const fs::path extensions = dir / "server.ext";
    // The temporary stream is destroyed at the end of this statement, so the file is written out
    // before openssl reads it.
    std::ofstream(extensions) << "subjectAltName=DNS:localhost\n"
                                 "basicConstraints=CA:FALSE\n"
                                 "extendedKeyUsage=serverAuth\n";
    // With -nodes the keys are stored unencrypted, so neither openssl nor the server has to ask
    // for a passphrase.
    const std::vector<std::string> key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes"};
    std::vector<std::string> authority{"openssl", "req", "-x509"};
    authority.insert(authority.end(), key.begin(), key.end());
    authority.insert(authority.end(),
                     {"-keyout", ca_key, "-out", c.ca, "-days", "2", "-subj",
                      "/CN=Veltric Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign"});
    run(authority);
    std::vector<std::string> server{"openssl", "req"};
    server.insert(server.end(), key.begin(), key.end());
    server.insert(server.end(),
                  {"-keyout", c.server_key, "-out", request, "-subj", "/CN=localhost"});
    run(server);
    // The extensions are given here, at signing, since this is the step that fixes what the
    // certificate contains.
    run({"openssl", "x509", "-req", "-in", request, "-CA", c.ca, "-CAkey", ca_key,
         "-CAcreateserial", "-days", "2", "-out", c.server_cert, "-extfile", extensions});
    return c;
}

TlsServer::TlsServer(const TestCertificates& certificates, Mode mode)
    : mode_(mode), context_(SSL_CTX_new(TLS_server_method())) {
    if (!context_ ||
        SSL_CTX_use_certificate_file(context_.get(), certificates.server_cert.c_str(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_.get(), certificates.server_key.c_str(),
                                    SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("cannot set up the TLS context");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below writes the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot listen on the loopback interface");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the context and the listening socket at once. Clients may
    // connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The notification wakes a held connection and the polling loop sees stopping_ by itself.
    // Joining first keeps the listener open until serve() has stopped using it.
    thread_.join();
    ::close(listener_);
}

std::optional<std::string> TlsServer::wait_request(int seconds) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(seconds),
                           [this] { return requests_.size() > taken_; })) {
        return std::nullopt;
    }
    // Each request is handed out once, in order of arrival. After one of one is taken, 1 > 1 is
    // false and the next wait times out with nullopt.
    return requests_[taken_++];
}

int TlsServer::connections() {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool TlsServer::wait_connection(int seconds) {
    std::unique_lock lock(mutex_);
    // The count never falls, so this also succeeds after that connection has ended.
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [this] { return connections_ > 0; });
}

void TlsServer::wait_idle(int seconds) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return !busy_; });
}

void TlsServer::release() {
    {
        std::lock_guard lock(mutex_);
        // Never reset: connections that arrive later are not held either.
        released_ = true;
    }
    changed_.notify_all();
}

void TlsServer::serve() {
    // A client that drops the connection makes the server's next write fail; on this thread
    // that must be an EPIPE error, not a SIGPIPE that ends the whole test process (the
    // client side, the program's own code, keeps the default disposition).
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit bounds how long a stop request goes unnoticed while no client connects.
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // Counted before the handshake, so a client that rejects the certificate still counts.
            ++connections_;
            busy_ = true;
        }
        changed_.notify_all();
        handle(socket);
        ::close(socket);
        {
            std::lock_guard lock(mutex_);
            // Cleared only after the socket is closed, which is what wait_idle() relies on.
            busy_ = false;
        }
        changed_.notify_all();
    }
}

void TlsServer::handle(int socket) {
    if (mode_ == Mode::HoldHandshake) {
        // The client's hello stays unread: its side of the handshake waits for an answer.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_ || stopping_; });
        return;
    }
    // Short receive time-outs let the loops below notice a stop request.
    timeval tick{0, 100000};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context_.get()), SSL_free);
    SSL_set_fd(ssl.get(), socket);
    // One 10-second limit covers the handshake and the reading of the request together.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto keep_trying = [&] {
        std::lock_guard lock(mutex_);
        return !stopping_ && std::chrono::steady_clock::now() < deadline;
    };

    for (;;) {
        const int accepted = SSL_accept(ssl.get());
        if (accepted == 1) {
            break;
        }
        const int reason = SSL_get_error(ssl.get(), accepted);
        const bool again = reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE ||
                           (reason == SSL_ERROR_SYSCALL && errno == EAGAIN);
        // SSL_get_error also consults the thread's error queue, so a leftover entry could distort
        // the next result.
        ERR_clear_error();
        if (!again || !keep_trying()) {
            return; // the client gave up the handshake (for instance an unverified server)
        }
    }

    std::string request;
    char buffer[4096];
    for (;;) {
        const auto head_end = request.find("\r\n\r\n");
        // Complete means head, 4 bytes of blank line and body: with a body of 20, head_end + 24
        // bytes.
        if (head_end != std::string::npos &&
            request.size() >= head_end + 4 + content_length(request.substr(0, head_end))) {
            break;
        }
        const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (got > 0) {
            request.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        const int reason = SSL_get_error(ssl.get(), got);
        ERR_clear_error();
        const bool again =
            reason == SSL_ERROR_WANT_READ || (reason == SSL_ERROR_SYSCALL && errno == EAGAIN);
        if (!again || !keep_trying()) {
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Reached only with a complete request; one that breaks off is never recorded.
        requests_.push_back(request);
    }
    changed_.notify_all();

    if (mode_ == Mode::Hold) {
        std::unique_lock lock(mutex_);
        // Even after release() no answer is sent; serve() just closes the socket.
        changed_.wait(lock, [this] { return released_ || stopping_; });
        return;
    }
    const std::string answer =
        "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SSL_write(ssl.get(), answer.data(), static_cast<int>(answer.size()));
    SSL_shutdown(ssl.get());
}

} // namespace window_test
