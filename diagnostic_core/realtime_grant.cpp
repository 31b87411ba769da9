/*
 * Puts the audio thread's realtime scheduling into words, once as a list of facts and once as a
 * finding with the setting to change. Both work from what was read of the thread, the system's
 * limits and, through JACK, the server; nothing is measured here and no state is kept between
 * calls. What could not be read is left out or named as unread, so that a missing value does not
 * pass for a refusal.
 */
#include "diagnostic_core/realtime_grant.h"

#include "base/join_text.h"

namespace diagnostic {

namespace {

// No soft value means no limit, and then the unit is left out too: 200000 with " us" gives "200000
// us", none gives "unlimited".
std::string limit_words(const std::optional<std::uint64_t>& soft, const char* unit) {
    return soft ? std::to_string(*soft) + unit : std::string("unlimited");
}

// "3 of the 4 glitches were late callbacks"; a single glitch, the usual one of a run that a
// moment's stop interrupted, or a single late one, is told in the singular.
std::string late_share_words(std::int64_t late_glitches, std::int64_t all_glitches) {
    if (all_glitches == 1) {
        return late_glitches == 1 ? "the one glitch was a late callback"
                                  : "the one glitch was not a late callback";
    }
    // The late count picks the verb: "1 of the 4 glitches was a late callback", but 0 or 3 of the
    // 4 "were late callbacks".
    return std::to_string(late_glitches) + " of the " + std::to_string(all_glitches) +
           (late_glitches == 1 ? " glitches was a late callback" : " glitches were late callbacks");
}

std::string threads_words(const platform::ProcessThreadsScheduling& threads) {
    return base::join_text(threads.policies, ", ", " and ");
}

// "configured but not granted (none of its 6 threads runs realtime: SCHED_OTHER)".
std::string jack_server_words(const JackServerRealtime& server) {
    // Without the threads only the configuration is known, so a configured server is reported as
    // such and not as granted.
    if (!server.threads) {
        return server.configured ? "configured (what it was granted could not be read)"
                                 : "no (not configured)";
    }
    const platform::ProcessThreadsScheduling& t = *server.threads;
    const std::string all = std::to_string(t.threads);
    if (!server.configured) {
        return "no (not configured; its " + all + " threads run " + threads_words(t) + ")";
    }
    if (t.realtime == 0) {
        return "configured but not granted (none of its " + all +
               " threads runs realtime: " + threads_words(t) + ")";
    }
    // One realtime thread is enough for a yes, the same rule as JackServerRealtime::effective():
    // with 2 of 6 it reads "2 of its 6 threads run realtime".
    return "yes (configured and granted: " + std::to_string(t.realtime) + " of its " + all +
           (t.realtime == 1 ? " threads runs" : " threads run") + " realtime; " + threads_words(t) +
           ")";
}

} // namespace

// Infers the grant from what the system offers, taking the first source that could have given it.
// The order matters: the capability works whatever the limit says, so it is asked before the
// limit.
std::optional<std::string> realtime_granted_by(bool realtime,
                                               const platform::AudioSystemFacts& facts) {
    if (!realtime) {
        return std::nullopt;
    }
    if (facts.nice_capability.value == true) {
        return "root's capability (CAP_SYS_NICE)";
    }
    // An unlimited soft limit is an empty optional, which differs from 0 and so counts as a grant,
    // told as "unlimited". A limit of 0 grants nothing and the search goes on to rtkit.
    if (const auto& limit = facts.realtime_priority_limit.value; limit && limit->soft != 0u) {
        return "the realtime priority limit (" + limit_words(limit->soft, "") + ")";
    }
    if (facts.rtkit_running.value == true) {
        return "rtkit";
    }
    return "not known";
}

std::vector<SystemFactRecord>
realtime_records(const std::optional<platform::ThreadScheduling>& thread,
                 const platform::AudioSystemFacts& facts,
                 const std::optional<JackServerRealtime>& jack_server) {
    std::vector<SystemFactRecord> records;
    // A thread whose scheduling was not read gets no row here, and none for the grant below, while
    // the limits are still listed.
    if (thread && thread->known) {
        const std::string name = platform::scheduling_policy_name(thread->policy);
        std::string value = thread->realtime ? "realtime" : "no realtime";
        // A policy without a name is told by its number, as in "no realtime (policy 7)". The
        // priority is added only for a realtime thread.
        value += " (" + (name.empty() ? "policy " + std::to_string(thread->policy) : name);
        if (thread->realtime) {
            value += ", priority " + std::to_string(thread->priority);
        }
        value += ")";
        records.push_back(
            {"Audio thread scheduling", value, "sched_getscheduler on the audio thread"});
    }
    if (const auto& limit = facts.realtime_priority_limit.value) {
        records.push_back({"Realtime priority limit (RLIMIT_RTPRIO)", limit_words(limit->soft, ""),
                           facts.realtime_priority_limit.source});
    }
    if (const auto& limit = facts.realtime_time_limit.value) {
        records.push_back({"Realtime time limit (RLIMIT_RTTIME)", limit_words(limit->soft, " us"),
                           facts.realtime_time_limit.source});
    }
    if (thread && thread->known) {
        // A thread without realtime has no grantor, so this row is then missing.
        if (const auto by = realtime_granted_by(thread->realtime, facts)) {
            records.push_back(
                {"Realtime granted by", *by, "the capability, the limit and rtkit, in that order"});
        }
    }
    if (jack_server) {
        records.push_back({"JACK server realtime", jack_server_words(*jack_server),
                           "jack_is_realtime, and the policy of the server's threads "
                           "(/proc/PID/task/*/stat, the server found by its socket)"});
    }
    return records;
}

std::optional<FindingRecord>
realtime_refused_finding(const std::optional<platform::ThreadScheduling>& thread,
                         const platform::AudioSystemFacts& facts, std::int64_t late_glitches,
                         std::int64_t all_glitches,
                         const std::optional<JackServerRealtime>& jack_server) {
    // A finding needs a thread known to have run without realtime; an unread one proves nothing.
    if (!thread || !thread->known || thread->realtime) {
        return std::nullopt;
    }
    const bool jack_without = jack_server && !jack_server->effective();
    // Refused means configured yet not effective, which can only be when the threads were read and
    // none is realtime. The evidence below relies on that when it reads jack_server->threads.
    const bool jack_refused = jack_without && jack_server->configured;
    FindingRecord finding;
    finding.kind = FINDING_NO_REALTIME;
    finding.what = jack_without
                       ? "The JACK server runs without realtime scheduling, so the "
                         "audio thread ran without it too."
                       : "The audio thread asked for realtime scheduling and did not get it.";
    // Left without its full stop: the clauses that follow start with "; ", and the last step
    // closes the sentence.
    finding.evidence = "It ran with normal scheduling";
    if (jack_refused) {
        finding.evidence += "; the JACK server was started for realtime and refused it: none "
                            "of its " +
                            std::to_string(jack_server->threads->threads) +
                            " threads runs realtime";
    } else if (jack_without) {
        finding.evidence += "; the JACK server says it is not realtime";
    }
    if (const auto& limit = facts.realtime_priority_limit.value) {
        finding.evidence += "; the realtime priority limit is " + limit_words(limit->soft, "");
    }
    if (facts.rtkit_running.value == false) {
        finding.evidence += "; rtkit is not running";
    }
    if (all_glitches > 0) {
        finding.evidence += "; " + late_share_words(late_glitches, all_glitches) + ".";
    } else {
        // "0 of the 0 glitches" says nothing: the run had none for it to explain.
        finding.evidence += ".";
    }
    // The limit is what lets a client (or the server it runs) have the realtime it asks for.
    const std::string allow = "the line \"@audio - rtprio 95\" in "
                              "/etc/security/limits.d/audio.conf with your user in the \"audio\" "
                              "group (then log in again)";
    // The refused case is tested first because it is also a jack_without case: in the other order
    // a server already started for realtime would be told to start with it.
    finding.change =
        jack_refused ? "Allow the JACK server the realtime priority it asks for: " + allow +
                           ", then start it again."
        : jack_without
            ? "Start the JACK server with realtime scheduling (jackd "
              "without -r, or with -R) and allow it realtime priority: " +
                  allow + "."
            : "Allow realtime priority for audio: " + allow + ", or install and start rtkit.";
    // 3 late of 4 glitches give 0.75. With no glitches the share is 0, which avoids the division
    // by zero, and the finding is still returned.
    finding.explained_share =
        all_glitches > 0 ? static_cast<double>(late_glitches) / static_cast<double>(all_glitches)
                         : 0.0;
    return finding;
}

} // namespace diagnostic
