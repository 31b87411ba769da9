#include "platform/jack_client.h"

#include "platform/dynamic_library.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// libjack's entry points as jack/jack.h declares them, with its opaque client as void.
using jack_client_t = void;
using ClientOpen = jack_client_t* (*)(const char*, int, int*, ...);
using ClientClose = int (*)(jack_client_t*);
using Activate = int (*)(jack_client_t*);
using IsRealtime = int (*)(jack_client_t*);
using VersionString = const char* (*)();
using Frames = std::uint32_t (*)(jack_client_t*);
using XrunCallback = int (*)(void*);
using SetXrunCallback = int (*)(jack_client_t*, XrunCallback, void*);
using ShutdownCallback = void (*)(void*);
using OnShutdown = void (*)(jack_client_t*, ShutdownCallback, void*);
using MessageFunction = void (*)(const char*);
using SetMessageFunction = void (*)(MessageFunction);

constexpr int JACK_NO_START_SERVER = 0x01; // JackNoStartServer of jack/types.h
constexpr const char* LIBRARY = "libjack.so.0";

template <class F> F bind(const DynamicLibrary& library, const char* name) {
    const auto symbol = reinterpret_cast<F>(library.symbol(name));
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("The JACK library lacks ") + name + ".");
    }
    return symbol;
}

// The library's version text; libraries older than its entry point give none.
std::string version_string(const DynamicLibrary& library) {
    const auto version = reinterpret_cast<VersionString>(library.symbol("jack_get_version_string"));
    const char* text = version != nullptr ? version() : nullptr;
    return text != nullptr ? text : "";
}

// The process listening on the Unix socket at `path`, as the kernel tells a peer
// (SO_PEERCRED): connecting sends nothing, and the server drops the connection silently.
std::optional<std::uint32_t> socket_owner(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> owner;
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0) {
        owner = static_cast<std::uint32_t>(peer.pid);
    }
    close(fd);
    return owner;
}

// The server's socket: jackd 2 listens at /dev/shm/jack_NAME_UID_0 (jack_NAME_0 for a
// server started with JACK_PROMISCUOUS_SERVER), PipeWire at its runtime folder's pipewire-0
// (or the remote PIPEWIRE_REMOTE names). A name with a slash would leave the folder: none.
std::optional<std::uint32_t> server_process(bool pipewire) {
    const auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    if (pipewire) {
        std::string folder = env("PIPEWIRE_RUNTIME_DIR");
        if (folder.empty()) {
            folder = env("XDG_RUNTIME_DIR");
        }
        std::string remote = env("PIPEWIRE_REMOTE");
        if (remote.empty()) {
            remote = "pipewire-0";
        }
        if (folder.empty() || remote.find('/') != std::string::npos) {
            return std::nullopt;
        }
        return socket_owner(folder + "/" + remote);
    }
    const std::string name = jack_server_name();
    if (name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    if (const auto owner =
            socket_owner("/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0")) {
        return owner;
    }
    return socket_owner("/dev/shm/jack_" + name + "_0");
}

// libjack writes its complaints (no server socket, and so on) to the standard error; the
// program says in its own words what went wrong.
void quiet(const char*) {}

} // namespace

struct JackClient::Handle {
    std::shared_ptr<DynamicLibrary> library;
    jack_client_t* client = nullptr;
    ClientClose close = nullptr;
    Frames last_frame_time = nullptr;
};

JackClient::JackClient(std::unique_ptr<Handle> handle, int buffer, int rate, bool realtime,
                       std::string version)
    : handle_(std::move(handle)), buffer_(buffer), rate_(rate), realtime_(realtime),
      version_(std::move(version)) {}

JackClient::~JackClient() {
    // Closing deactivates too; a server that went away makes it return at once.
    handle_->close(handle_->client);
}

std::uint32_t JackClient::last_frame_time() const noexcept {
    return handle_->last_frame_time(handle_->client);
}

bool jack_library_available() {
    try {
        DynamicLibrary::open(LIBRARY);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<JackClient> JackClient::open(const std::string& name) {
    // Before any client of the process opens, the synthesizer's driver's included.
    setenv("JACK_NO_START_SERVER", "1", 1);
    auto handle = std::make_unique<Handle>();
    try {
        handle->library = DynamicLibrary::open(LIBRARY);
    } catch (const std::exception&) {
        throw std::runtime_error("JACK is not installed here: " + std::string(LIBRARY) +
                                 " could not be opened.");
    }
    const DynamicLibrary& library = *handle->library;
    bind<SetMessageFunction>(library, "jack_set_error_function")(quiet);
    bind<SetMessageFunction>(library, "jack_set_info_function")(quiet);
    const auto open_client = bind<ClientOpen>(library, "jack_client_open");
    handle->close = bind<ClientClose>(library, "jack_client_close");
    handle->last_frame_time = bind<Frames>(library, "jack_last_frame_time");
    const auto activate = bind<Activate>(library, "jack_activate");
    const auto buffer_size = bind<Frames>(library, "jack_get_buffer_size");
    const auto sample_rate = bind<Frames>(library, "jack_get_sample_rate");
    const auto is_realtime = bind<IsRealtime>(library, "jack_is_realtime");
    const auto set_xrun = bind<SetXrunCallback>(library, "jack_set_xrun_callback");
    const auto on_shutdown = bind<OnShutdown>(library, "jack_on_shutdown");

    int status = 0;
    handle->client = open_client(name.c_str(), JACK_NO_START_SERVER, &status);
    if (handle->client == nullptr) {
        throw std::runtime_error("No JACK server \"" + jack_server_name() + "\" is running.");
    }
    jack_client_t* const client = handle->client;
    auto own = std::make_unique<JackClient>(
        std::move(handle), static_cast<int>(buffer_size(client)),
        static_cast<int>(sample_rate(client)), is_realtime(client) != 0, version_string(library));
    // Callbacks are set before activation, as libjack requires.
    set_xrun(
        client,
        [](void* data) {
            static_cast<JackClient*>(data)->note_xrun();
            return 0;
        },
        own.get());
    on_shutdown(
        client, [](void* data) { static_cast<JackClient*>(data)->note_shutdown(); }, own.get());
    if (activate(client) != 0) {
        throw std::runtime_error("The JACK server \"" + jack_server_name() +
                                 "\" would not take a client.");
    }
    if (const auto server = server_process(own->version_.find("PipeWire") != std::string::npos)) {
        own->server_threads_ = process_threads_scheduling(*server);
    }
    return own;
}

} // namespace platform
