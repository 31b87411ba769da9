// The start-up usage ping against a local HTTPS server with a throw-away certificate
// authority: the exact request arrives, nothing is sent to a server that cannot be verified,
// dead or silent servers cost nothing, and the program may end while a ping is in flight.

#include "tests/support/child_program.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "tls_server.h"
#include "veltric/capture_modes.h"
#include "veltric/usage_ping.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnvironment;
using window_test::TestCertificates;
using window_test::TlsServer;

// Made once for the whole test program, in a folder of its own.
const TestCertificates& certificates() {
    static const test_support::TempFolder folder("veltric-ping-tls");
    static const TestCertificates made = window_test::make_test_certificates(folder.path());
    return made;
}

struct Request {
    std::string line;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

Request parse(const std::string& raw) {
    Request request;
    const auto head_end = raw.find("\r\n\r\n");
    std::istringstream head(raw.substr(0, head_end));
    std::getline(head, request.line);
    request.line.pop_back(); // '\r'
    for (std::string field; std::getline(head, field);) {
        if (!field.empty() && field.back() == '\r') {
            field.pop_back();
        }
        const auto colon = field.find(':');
        std::string name = field.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        request.headers[name] = field.substr(colon + 2);
    }
    request.body = raw.substr(head_end + 4);
    return request;
}

// Whether some client on this machine holds an open (ESTABLISHED) connection to `port` on
// 127.0.0.1, from /proc/net/tcp. The client's side leaves that state within its own close(),
// so a connection the ping has dropped never reads as open, however late the server notices.
bool client_connected(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = remote.find(':');
        if (colon != std::string::npos &&
            std::stoi(remote.substr(colon + 1), nullptr, 16) == port && state == "01") {
            return true;
        }
    }
    return false;
}

// A loopback port that refuses every connection: bound, so that nobody else can take it
// during the test, but not listening.
class ClosedPort {
public:
    ClosedPort() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    ~ClosedPort() { ::close(socket_); }
    int port() const { return port_; }

private:
    int socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int port_ = 0;
};

// Names of this process's threads, from /proc.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST(UsagePing, SendsExactlyTheVersionRequest) {
    TlsServer server(certificates(), TlsServer::Mode::Hold);
    ScopedEnvironment env;
    env.set("VELTRIC_TELEMETRY", std::nullopt);
    env.set("VELTRIC_TELEMETRY_HOST", "localhost:" + std::to_string(server.port()));
    env.set("VELTRIC_TELEMETRY_CA", certificates().ca.string());

    const veltric::UsagePing ping = veltric::report_execution({});
    const auto raw = server.wait_request(20);
    ASSERT_TRUE(raw) << "no request arrived";
    const Request request = parse(*raw);
    EXPECT_EQ(request.line, "POST /api/veltric-execution HTTP/1.1");
    const std::map<std::string, std::string> expected{
        {"host", "localhost:" + std::to_string(server.port())},
        {"content-type", "application/json"},
        {"x-orvalis-telemetry", "veltric-v1"},
        {"accept-encoding", "identity"},
        {"content-length", "20"}};
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(request.body, R"({"version": "0.1.3"})");

    // The request is still waiting for its answer: its thread carries the (cut) name.
    const auto names = thread_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "OrvalisTelemetr"), names.end());
    server.release();
}

TEST(UsagePing, SendsNothingToAServerItCannotVerify) {
    struct Case {
        const char* what;
        bool trust_test_authority;
        std::string host; // %d: the server's port
    };
    for (const Case& c : {Case{"authority not trusted", false, "localhost:%d"},
                          Case{"name not in the certificate", true, "127.0.0.1:%d"}}) {
        SCOPED_TRACE(c.what);
        TlsServer server(certificates(), TlsServer::Mode::Answer);
        veltric::PingTarget target;
        target.host = c.host.substr(0, c.host.find("%d")) + std::to_string(server.port());
        if (c.trust_test_authority) {
            target.ca_file = certificates().ca.string();
        }
        veltric::send_usage_ping(target);
        server.wait_idle(20);
        EXPECT_EQ(server.connections(), 1);
        EXPECT_FALSE(server.wait_request(0)) << "the request went to an unverified server";
    }
}

TEST(UsagePing, DeadAndSilentServersEndTheAttemptQuietly) {
    veltric::PingTarget target;
    target.ca_file = certificates().ca.string();
    {
        // A ping held in the TLS handshake ends only when its connect time-out runs out: while
        // it still waits, no attempt started after it can have waited for that time-out.
        TlsServer handshake(certificates(), TlsServer::Mode::HoldHandshake);
        ScopedEnvironment env;
        env.set("VELTRIC_TELEMETRY", std::nullopt);
        env.set("VELTRIC_TELEMETRY_HOST", "localhost:" + std::to_string(handshake.port()));
        env.set("VELTRIC_TELEMETRY_CA", certificates().ca.string());
        const veltric::UsagePing waiting = veltric::report_execution({});
        ASSERT_TRUE(handshake.wait_connection(20));

        // A port nobody listens on refuses the connection: the attempt ends at once, by name
        // (both loopback addresses) and by address.
        const ClosedPort closed;
        for (const char* host : {"localhost", "127.0.0.1"}) {
            target.host = host + (":" + std::to_string(closed.port()));
            veltric::send_usage_ping(target);
        }
        EXPECT_TRUE(client_connected(handshake.port()))
            << "the attempts on a refusing port lasted as long as a connect time-out";
    } // `waiting` is interrupted here

    // A server that takes the request and never answers: the attempt ends by its read
    // time-out rather than hanging (ctest's time-out would catch a hang).
    TlsServer silent(certificates(), TlsServer::Mode::Hold);
    target.host = "localhost:" + std::to_string(silent.port());
    veltric::send_usage_ping(target);
    EXPECT_TRUE(silent.wait_request(0)) << "the silent server never saw the request";
    silent.release();
}

TEST(UsagePing, ReturnsAtOnceWhileTheServerKeepsSilent) {
    // The server stays silent until the test releases it, after the call. A call that waited
    // for its ping would come back only once the ping had given up on this server by its own
    // time-out, so the ping's connection would already be dropped.
    TlsServer silent(certificates(), TlsServer::Mode::Hold);
    ScopedEnvironment env;
    env.set("VELTRIC_TELEMETRY", std::nullopt);
    env.set("VELTRIC_TELEMETRY_HOST", "localhost:" + std::to_string(silent.port()));
    env.set("VELTRIC_TELEMETRY_CA", certificates().ca.string());
    const veltric::UsagePing ping = veltric::report_execution({});
    const bool dropped_before_return = silent.connections() > 0 && !client_connected(silent.port());
    EXPECT_FALSE(dropped_before_return) << "the call waited for the ping to give up";
    // The request arrives all the same: the ping went on without the caller.
    ASSERT_TRUE(silent.wait_request(20));
    silent.release();
}

TEST(UsagePing, TheProgramMayEndWhileAPingIsInFlight) {
    // The helper ends once the server holds the ping; it fails if the ping thread is still
    // there when its exit handlers run (after the TLS library's own).
    const struct {
        const char* what;
        TlsServer::Mode mode;
    } cases[] = {{"waiting for the answer", TlsServer::Mode::Hold},
                 {"inside the TLS handshake", TlsServer::Mode::HoldHandshake}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TlsServer silent(certificates(), c.mode);
        const test_support::TempFolder folder("veltric-ping-exit");
        const fs::path go = folder / "go";
        test_support::ChildProgram helper(
            {PING_EXIT_HELPER, go.string()},
            {{"VELTRIC_TELEMETRY_HOST", "localhost:" + std::to_string(silent.port())},
             {"VELTRIC_TELEMETRY_CA", certificates().ca.string()}});
        const bool held = c.mode == TlsServer::Mode::Hold ? silent.wait_request(20).has_value()
                                                          : silent.wait_connection(20);
        test_support::write_file(go, "go");
        const test_support::Finished ended = helper.wait();
        EXPECT_TRUE(held);
        EXPECT_EQ(ended.status, 0)
            << "3: the ping thread outlived the main function; -1: a signal ended it: "
            << ended.err;
        silent.release();
    }
}

TEST(UsagePing, Settings) {
    ScopedEnvironment env;
    env.set("VELTRIC_TELEMETRY", std::nullopt);
    env.set("VELTRIC_TELEMETRY_HOST", std::nullopt);
    env.set("VELTRIC_TELEMETRY_CA", std::nullopt);
    auto target = veltric::ping_target_from_environment();
    ASSERT_TRUE(target);
    EXPECT_EQ(veltric::ping_url(*target), "https://telemetry.orvalis.app/api/veltric-execution");
    EXPECT_EQ(target->ca_file, "");

    env.set("VELTRIC_TELEMETRY_HOST", "example.test:8443");
    target = veltric::ping_target_from_environment();
    ASSERT_TRUE(target);
    EXPECT_EQ(veltric::ping_url(*target), "https://example.test:8443/api/veltric-execution");

    env.set("VELTRIC_TELEMETRY", "off");
    EXPECT_FALSE(veltric::ping_target_from_environment());
}

TEST(UsagePing, CaptureFlagsCountOnlyAsWholeArguments) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases{
        {{}, false},
        {{"--preview", "x.png"}, true},
        {{"a", "b", "--smoke-cancel"}, true},
        {{"--smoke"}, true},
        {{"--report-preview"}, true},
        {{"--geeks-preview"}, true},
        {{"--previews", "--Smoke", "--report-preview=x", "-preview"}, false},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(veltric::has_capture_flag(args), expected) << ::testing::PrintToString(args);
    }
}

} // namespace
