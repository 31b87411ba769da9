#pragma once
// Realtime scheduling as the audio thread actually got it, and what granted it: root's
// capability needs no limit, so a root run's realtime limit of 0 says nothing on its own.

#include "diagnostic_records/why_records.h"
#include "platform/audio_system_facts.h"
#include "platform/thread_scheduling.h"

#include <optional>
#include <string>
#include <vector>

namespace diagnostic {

// What let a realtime audio thread have it: "root's capability (CAP_SYS_NICE)", "the realtime
// priority limit (95)", "rtkit", or "not known"; none when the thread had no realtime.
std::optional<std::string> realtime_granted_by(bool realtime,
                                               const platform::AudioSystemFacts& facts);

// A JACK server's realtime: what it was started for (jack_is_realtime, which tells only that)
// and what its own threads were granted, read from outside it.
struct JackServerRealtime {
    bool configured = false;
    std::optional<platform::ProcessThreadsScheduling> threads; // none: could not be read
    // Realtime as its clients get it: configured and, where it could be read, granted.
    bool effective() const { return configured && (!threads || threads->realtime > 0); }
};

// The facts of a soak's realtime: the thread's policy and priority as its callback read them,
// RLIMIT_RTPRIO, RLIMIT_RTTIME, what granted it, and through JACK the server's realtime as
// configured and as granted (`jack_server`; none for other outputs).
std::vector<SystemFactRecord>
realtime_records(const std::optional<platform::ThreadScheduling>& thread,
                 const platform::AudioSystemFacts& facts,
                 const std::optional<JackServerRealtime>& jack_server = std::nullopt);

// A finding of its own for a thread that ran without realtime, with the setting that would
// grant it; none otherwise. The library's drivers ask for it; through JACK the server decides
// for its clients, and one that runs without realtime is the setting to change.
// `late_glitches` counts the late gaps it may explain.
std::optional<FindingRecord>
realtime_refused_finding(const std::optional<platform::ThreadScheduling>& thread,
                         const platform::AudioSystemFacts& facts, std::int64_t late_glitches,
                         std::int64_t all_glitches,
                         const std::optional<JackServerRealtime>& jack_server = std::nullopt);

} // namespace diagnostic
