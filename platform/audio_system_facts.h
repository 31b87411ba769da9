#pragma once
// The settings of the system that decide whether audio can run on time: may this process
// have realtime priority, does the processor slow itself down to save power, is the machine
// virtual. Each fact says where it came from, so a report can be checked by hand.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

template <class T> struct SourcedFact {
    // None: the system does not tell, or the fact has no meaning on it.
    std::optional<T> value;
    // Where the value was read ("/proc/self/limits", "getrlimit"); empty when nothing was.
    std::string source;
};

// A resource limit of this process; none stands for "unlimited".
struct ResourceLimit {
    std::optional<std::uint64_t> soft;
    std::optional<std::uint64_t> hard;
};

struct CoreGovernor {
    int cpu = 0;
    std::string governor; // "performance", "powersave", "schedutil"...
};

// The sound server as it answered the worker.
struct SoundServerFacts {
    // As it names itself, with its version: "PulseAudio 16.1",
    // "PulseAudio (on PipeWire 0.3.65) 15.0.0".
    SourcedFact<std::string> server;
    SourcedFact<int> default_sample_rate;
    // PipeWire only: the quantum its graph ran while the worker's stream played, the smallest
    // latency the streams on that output asked for ("256/44100").
    SourcedFact<std::string> quantum;
};

struct AudioSystemFacts {
    // Filled in by sound_server_facts.h, which asks the server itself.
    SoundServerFacts sound_server;

    // Linux.
    SourcedFact<ResourceLimit> realtime_priority_limit; // RLIMIT_RTPRIO
    SourcedFact<ResourceLimit> locked_memory_limit;     // RLIMIT_MEMLOCK, bytes
    SourcedFact<ResourceLimit> realtime_time_limit;     // RLIMIT_RTTIME, microseconds
    // CAP_SYS_NICE in the effective set (root has it): realtime needs no limit then.
    SourcedFact<bool> nice_capability;
    SourcedFact<bool> in_audio_group; // of this process's groups
    SourcedFact<bool> rtkit_running;  // the realtime broker of desktops
    // The frequency governor of each processor that has one; an empty list when the system
    // exposes none (as in most virtual machines).
    SourcedFact<std::vector<CoreGovernor>> governors;
    SourcedFact<bool> smt_active;        // two threads per core
    SourcedFact<std::string> preemption; // "full", "voluntary", "PREEMPT_RT", "PREEMPT_DYNAMIC"
    SourcedFact<bool> threadirqs;        // interrupt handlers run as schedulable threads
    SourcedFact<bool> virtual_machine;

    // Windows.
    SourcedFact<std::string> power_plan;   // its friendly name: "Balanced"
    SourcedFact<bool> high_priority_class; // HIGH or REALTIME
};

// Reads every fact the running system has; never throws.
AudioSystemFacts audio_system_facts();

} // namespace platform
