#pragma once
// A JACK client of the program's own, through libjack opened at run time (as the synthesizer
// library is), so that the program runs where JACK is not installed. It has no ports and
// makes no sound: it asks the server its buffer and rate, counts the server's xrun reports
// and hears the server shut its clients out.
//
// Threads: opened, read and closed on one thread (the worker's main thread, or the front's).
// JACK's own thread runs the xrun and shutdown callbacks, which only bump atomics and write
// the arrival time into a ring of fixed size; the ring's reader is the opening thread.

#include "base/spsc_ring.h"
#include "platform/clock.h"
#include "platform/thread_scheduling.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform {

class JackClient {
public:
    // Room for this many xrun reports not yet drained: a 0.3 s stop of a client gives about 60,
    // and the main thread drains a few times a second.
    static constexpr std::size_t RING_SIZE = 1024;

    // Opens a client named `name` on the server that JACK_DEFAULT_SERVER names (libjack reads
    // it itself), never starting one: JACK_NO_START_SERVER is set for the whole process first,
    // so that the synthesizer's own JACK driver, opened later, starts none either. Throws
    // std::runtime_error with a one-line text when libjack cannot be opened or no server
    // answers.
    static std::unique_ptr<JackClient> open(const std::string& name);

    // The server's period in frames and its rate, as it said when the client opened.
    int buffer_size() const { return buffer_; }
    int sample_rate() const { return rate_; }
    // The library's own version (jack_get_version_string), which PipeWire's JACK gives as
    // "3.0.0.0 (using PipeWire 0.3.65)"; empty when the library does not tell it.
    const std::string& library_version() const { return version_; }
    // Whether the server runs with realtime scheduling, which its clients' audio threads get
    // only then (jack_is_realtime).
    bool server_realtime() const { return realtime_; }
    // How the server's own threads were scheduled when the client opened: what it was granted,
    // which a server refused realtime does not tell its clients. None where the server's
    // process could not be found or read (its socket's peer, jackd's or PipeWire's).
    const std::optional<ProcessThreadsScheduling>& server_threads() const {
        return server_threads_;
    }

    // Every xrun the server reported since the client opened.
    std::uint64_t xruns() const { return xruns_.load(std::memory_order_acquire); }
    // The arrival times (monotonic_seconds) of the reports since the last drain, oldest first.
    // Reports that found the ring full are counted by xruns() but not timed.
    template <class Take> void drain_xruns(Take&& take) { times_.drain(std::forward<Take>(take)); }
    // The audio thread of any client of this server, inside its process callback: the
    // server's frame time at the start of the cycle being processed (jack_last_frame_time).
    // libjack reads it from the server's shared memory, with no lock or system call; 0 where
    // the server does not tell it (PipeWire's JACK, for a client outside its graph).
    std::uint32_t last_frame_time() const noexcept;
    // The same, for a callback that holds the client as an untyped pointer.
    static std::uint32_t last_frame_time_of(const void* client) noexcept {
        return static_cast<const JackClient*>(client)->last_frame_time();
    }

    // True once the server has shut its clients out (it stopped or went away).
    bool shut_down() const { return shut_down_.load(std::memory_order_acquire); }

    // JACK's thread: one xrun report, one shutdown.
    void note_xrun() noexcept {
        times_.push(monotonic_seconds()); // when full, counted but not timed
        xruns_.fetch_add(1, std::memory_order_release);
    }
    void note_shutdown() noexcept { shut_down_.store(true, std::memory_order_release); }

    // Closes the client (deactivating it first).
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    struct Handle; // the library's entry points and the client, per platform
    JackClient(std::unique_ptr<Handle> handle, int buffer, int rate, bool realtime,
               std::string version);

private:
    std::unique_ptr<Handle> handle_;
    int buffer_ = 0;
    int rate_ = 0;
    bool realtime_ = false;
    std::string version_;
    std::optional<ProcessThreadsScheduling> server_threads_;
    base::SpscRing<double, RING_SIZE> times_;
    std::atomic<std::uint64_t> xruns_{0};
    std::atomic<bool> shut_down_{false};
};

// The server JACK_DEFAULT_SERVER names, "default" without it, as libjack reads it.
inline std::string jack_server_name() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != '\0' ? name : "default";
}

// True when libjack can be opened here.
bool jack_library_available();

} // namespace platform
