/*
 * Turns soak records into terminal text: a status line during play, a summary at the end, a
 * comparison of two reports, and an exit status. Small helpers word percentages, counts, times and
 * single glitches. The paragraph helpers each read the same report, and soak_summary_text joins
 * their results; a paragraph brings its own line break or is empty, so they can be joined without
 * separators. The comparison takes its rates from glitches_per_hour and leaves it to
 * same_rate_p_value whether they differ. Nothing is kept between calls.
 */
#include "veltric_core/soak_text.h"

#include "base/join_text.h"
#include "base/number_text.h"
#include "veltric_core/exit_status.h"
#include "veltric_core/same_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <numeric>
#include <vector>

namespace veltric {

using diagnostic::SoakGlitchRecord;
using diagnostic::SoakReport;

namespace {

// Rounds to the nearest whole number, so 99.6 reads "100 %" although it is still below the budget.
std::string whole_percent(double percent) {
    return std::to_string(static_cast<long long>(std::llround(percent))) + " %";
}

// Only exactly 1 takes the singular; 0 takes the plural, as in "0 glitches".
std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "0:15.012": a glitch's time, to the millisecond.
std::string glitch_time(double seconds) {
    const double whole = std::floor(seconds);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d",
                  static_cast<int>(std::llround((seconds - whole) * 1000.0)) % 1000);
    return clock_text(whole) + fraction;
}

// A wall-clock instant in local time, to the millisecond: "13:20:26.165", or with its date
// "2027-01-04 13:20:26.165"; empty where the system cannot tell the local time.
std::string wall_clock_text(double epoch_seconds, bool with_date) {
    double whole = std::floor(epoch_seconds);
    auto millis = std::llround((epoch_seconds - whole) * 1000.0);
    // A fraction of 0.9996 rounds to 1000 ms, which three digits cannot show, so it is carried
    // into the next second. This must come before the conversion to time_t, so that the carry also
    // reaches minutes, hours and the date.
    if (millis == 1000) {
        whole += 1.0;
        millis = 0;
    }
    const auto seconds = static_cast<std::time_t>(whole);
    const std::tm* local = std::localtime(&seconds);
    char text[48] = "";
    // strftime returns 0 when it wrote nothing usable. The empty result for the first callback is
    // what makes glitches_text leave out the wall-clock times.
    if (local == nullptr ||
        std::strftime(text, sizeof text, with_date ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S", local) ==
            0) {
        return "";
    }
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
    return text + std::string(fraction);
}

std::string glitch_words(const SoakGlitchRecord& g) {
    // Tested first, since the switch below reads through the optional.
    if (!g.kind) {
        return "a glitch of an unknown kind";
    }
    switch (*g.kind) {
    case diagnostic::GlitchKind::slow_callback:
        // Only a slow callback gets the near-miss prefix here; the other kinds are worded without
        // that test.
        return std::string(diagnostic::is_near_miss(g) ? "near miss: " : "") + "slow callback, " +
               whole_percent(g.budget_percent.value_or(0.0)) + " of its budget";
    case diagnostic::GlitchKind::late_gap:
        return "late callback, a gap of " +
               std::to_string(static_cast<long long>(std::llround(g.gap_ms.value_or(0.0)))) + " ms";
    case diagnostic::GlitchKind::callback_error:
        return "callback error: " + g.error.value_or("unknown");
    case diagnostic::GlitchKind::server_xrun: {
        std::string words = "xrun reported by the sound server";
        // A missing report count is taken as one, so the bracket appears from two reports upward
        // and the value is known to be set inside it.
        if (g.reports.value_or(1) > 1) {
            words += " (" + std::to_string(*g.reports) + " reports)";
        }
        if (g.someone_elses.value_or(false)) {
            words += ", no slow callback of ours near it: someone else's";
        }
        return words;
    }
    }
    // Reached only by a kind value that none of the cases names.
    return "a glitch of an unknown kind";
}

// Each kind's count among the kept dropouts, in the table's order: the near misses are
// counted on their own.
std::string kind_counts(const SoakReport& report) {
    // Counts the kept glitches only. When the list was cut, or holds glitches without a kind,
    // these counts add up to less than the report's total.
    std::vector<std::string> parts;
    for (const diagnostic::GlitchKindRow& row : diagnostic::GLITCH_KINDS) {
        const auto count = std::count_if(
            report.glitches.begin(), report.glitches.end(), [&row](const SoakGlitchRecord& g) {
                return g.kind == row.kind && !diagnostic::is_near_miss(g);
            });
        if (count > 0) {
            parts.push_back(plural(count, row.one, row.many));
        }
    }
    return base::join_text(parts, ", ");
}

// The SUMMARY_GLITCHES that matter most (diagnostic::worse_glitch), in time order (the order
// the report keeps them); among equals the earlier one.
std::vector<std::size_t> listed_glitches(const std::vector<SoakGlitchRecord>& glitches) {
    // Sorts positions instead of records, so the report stays untouched and its order can be
    // restored afterwards. If the chosen positions come out as 7, 3, 41, the last sort gives 3, 7,
    // 41.
    std::vector<std::size_t> chosen(glitches.size());
    std::iota(chosen.begin(), chosen.end(), std::size_t{0});
    std::stable_sort(chosen.begin(), chosen.end(), [&glitches](std::size_t a, std::size_t b) {
        return diagnostic::worse_glitch(glitches[a], glitches[b]);
    });
    // The lower of the two sizes is needed because resize also grows a vector: with 5 glitches, a
    // plain resize to 20 would add fifteen zeros and list the first glitch again and again.
    chosen.resize(std::min(chosen.size(), SUMMARY_GLITCHES));
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

} // namespace

std::string glitch_count_text(std::int64_t count, std::int64_t near_misses) {
    // Zero is worded here only. The status line calls glitch_tally_text directly and so reads "0
    // glitches".
    return count == 0 ? "no glitch" : glitch_tally_text(count, near_misses);
}

std::string glitch_tally_text(std::int64_t glitches, std::int64_t near_misses) {
    if (near_misses <= 0) {
        return plural(glitches, "glitch", "glitches");
    }
    // The first argument includes the near misses, so they are taken off to get the dropouts: 48
    // glitches with 45 near misses give "3 dropouts, 45 near misses".
    return plural(glitches - near_misses, "dropout", "dropouts") + ", " +
           plural(near_misses, "near miss", "near misses");
}

std::string soak_length_text(double seconds) {
    // Whole seconds played, as the status line counts them.
    const auto total = static_cast<long long>(std::floor(seconds + 1e-6));
    // Seconds are used up to 119; 120 already reads "2 min".
    if (total < 120) {
        return std::to_string(total) + " s";
    }
    const long long hours = total / 3600;
    // Leftover seconds are dropped: 150 s gives "2 min". For 9000 s the remainder after 2 hours is
    // 1800, which gives "2 h 30 min", and 3600 s gives "1 h" without minutes.
    const long long minutes = total % 3600 / 60;
    if (hours == 0) {
        return std::to_string(minutes) + " min";
    }
    return std::to_string(hours) + " h" +
           (minutes > 0 ? " " + std::to_string(minutes) + " min" : "");
}

std::string clock_text(double seconds) {
    // Fractions are cut, not rounded, so 83.9 shows as 1:23, and a negative time shows as zero.
    return base::clock_text(static_cast<long long>(std::floor(std::max(0.0, seconds))));
}

std::string soak_status_text(const diagnostic::SoakStatusRecord& status) {
    // Without a near-miss count in the status, 0 stands in and the tally calls them all glitches.
    std::string text =
        "Playing " + clock_text(status.seconds_played) + " of " + clock_text(status.seconds_asked) +
        " at buffer " + std::to_string(status.buffer) +
        (status.through
             ? " through " + *status.through + " at " + std::to_string(status.sample_rate) + " Hz"
             : std::string()) +
        " \u00b7 " + plural(status.callbacks, "callback", "callbacks") + " \u00b7 worst " +
        whole_percent(status.worst_budget_percent) + " of the budget \u00b7 " +
        glitch_tally_text(status.glitches, status.near_misses.value_or(0));
    if (status.last_glitch_at) {
        text += ", last at " + glitch_time(*status.last_glitch_at);
    }
    return text;
}

namespace {

// What played, where, how it ended and how near the budget its callbacks came.
std::string played_text(const SoakReport& report) {
    std::string text = "Played " + clock_text(report.seconds_played) + " of " +
                       clock_text(report.seconds_asked) + " at buffer " +
                       std::to_string(report.buffer) + " (" +
                       (report.periods ? std::to_string(*report.periods) + " periods, " : "") +
                       std::to_string(report.sample_rate) + " Hz) with " +
                       std::to_string(report.notes) + " notes on " + report.output + ".\n";
    // This and the next test are independent, so a report with both set gets both lines.
    if (report.stopped_by_user) {
        text += "Stopped before its end: what played until then is kept.\n";
    }
    if (report.ended_early) {
        text += "It could not finish: " + *report.ended_early + "\n";
    }
    text += plural(report.callbacks, "callback", "callbacks") + ", the slowest at " +
            whole_percent(report.worst_budget_percent) + " of its budget";
    if (report.worst_second) {
        text += " (at " + clock_text(*report.worst_second) + ")";
    }
    return text + ".\n";
}

// One listed glitch: its time in the run (and on the wall clock when `timed`), what
// it was and the busiest other program then.
std::string glitch_line(const SoakReport& report, const SoakGlitchRecord& g, bool timed) {
    std::string text = "  " + glitch_time(g.at_seconds);
    // `timed` may be true only when the report has first_callback_at, which is read here without a
    // test. glitches_text keeps to this by passing true only when it could word that instant.
    if (timed) {
        text += " (" + wall_clock_text(*report.first_callback_at + g.at_seconds, false) + ")";
    }
    text += "  " + glitch_words(g);
    if (g.busiest_program) {
        text += "; busiest other program then: " + *g.busiest_program + " (" +
                whole_percent(g.busiest_core_percent.value_or(0.0)) + " of a core)";
    }
    return text + "\n";
}

// The glitches counted by kind, then the ones that matter most, each on its line.
std::string glitches_text(const SoakReport& report) {
    // Decided by the total and not by the kept list.
    if (report.glitch_count == 0) {
        return "No glitch: the music never had to wait.\n";
    }
    const std::string kinds = kind_counts(report);
    const std::string cut = report.glitch_list_cut
                                ? "the list was cut at " + std::to_string(report.glitches.size())
                                : std::string();
    std::string text = glitch_tally_text(report.glitch_count, diagnostic::near_miss_count(report));
    // The brackets appear only when there is something to put in them: kinds can be empty when the
    // kept glitches are near misses or of unknown kind, and the semicolon is needed only between
    // two parts.
    if (!kinds.empty() || !cut.empty()) {
        text += " (" + kinds + (!kinds.empty() && !cut.empty() ? "; " : "") + cut + ")";
    }
    // Timed from the first callback; its wall-clock time places them beside a system log.
    const std::string origin =
        report.first_callback_at ? wall_clock_text(*report.first_callback_at, true) : std::string();
    if (!origin.empty()) {
        text += ", timed from the first callback at " + origin + " (local time)";
    }
    text += ":\n";
    for (const std::size_t i : listed_glitches(report.glitches)) {
        text += glitch_line(report, report.glitches[i], !origin.empty());
    }
    // Counts from the kept list, since only those can be found in the report: 50 kept glitches
    // give 20 lines and "... and 30 more".
    if (report.glitches.size() > SUMMARY_GLITCHES) {
        text += "  ... and " + std::to_string(report.glitches.size() - SUMMARY_GLITCHES) +
                " more in the report.\n";
    }
    return text;
}

// The other programs busy in the seconds with glitches; empty without glitches or programs.
std::string programs_text(const SoakReport& report) {
    // Leaving here on an empty list is also what allows front() to be called below.
    if (report.glitch_count == 0 || report.programs.empty()) {
        return "";
    }
    std::vector<std::string> parts;
    for (const diagnostic::SoakProgramRecord& p : report.programs) {
        parts.push_back(
            p.name + " " + whole_percent(p.glitch_seconds_core_percent) +
            (p.other_seconds_core_percent
                 ? " (other seconds " + whole_percent(*p.other_seconds_core_percent) + ")"
                 : std::string()));
    }
    // The first program stands for the whole list: when it has no figure for the other seconds,
    // the closing note says there was nothing to compare against.
    return "Other programs in the seconds with glitches, of a core: " +
           base::join_text(parts, ", ") +
           (report.programs.front().other_seconds_core_percent
                ? std::string()
                : " (every second had glitches: nothing to compare against)") +
           ".\n";
}

// What the sound server said of its own xruns, and which of them were someone else's.
std::string server_xruns_text(const SoakReport& report) {
    std::string text;
    // A missing count differs from zero: missing means the output cannot tell, zero means it
    // counted and found none. PipeWire's zero has to be tested before the plain zero, or its
    // caveat would not be printed.
    if (!report.server_xruns) {
        text = "This output does not count the sound server's own xruns.\n";
    } else if (*report.server_xruns == 0 && diagnostic::is_pipewire_jack(report.jack_library)) {
        // PipeWire's JACK tells only of what a device reports: silence is not proof there.
        text = "The sound server reported no xrun (under PipeWire's JACK, which reports only a "
               "device's xruns, that means none was reported, not that none happened).\n";
    } else if (*report.server_xruns == 0) {
        text = "The sound server reported no xrun.\n";
    } else {
        text = "The sound server reported " + plural(*report.server_xruns, "xrun", "xruns") + ".\n";
    }
    // Taken from the kept glitches, not from server_xruns, so this line can follow any of the
    // texts above.
    const auto others =
        std::count_if(report.glitches.begin(), report.glitches.end(),
                      [](const SoakGlitchRecord& g) { return g.someone_elses.value_or(false); });
    if (others > 0) {
        text += plural(others, "server xrun glitch", "server xrun glitches") +
                " had no slow callback of ours near: someone else's.\n";
    }
    return text;
}

} // namespace

std::string soak_summary_text(const SoakReport& report) {
    // The later parts are appended in reading order: realtime facts, the server's xruns, then one
    // line for each finding.
    std::string text = played_text(report) + glitches_text(report) + programs_text(report);
    for (const diagnostic::SystemFactRecord& fact : report.realtime) {
        text += fact.name + ": " + fact.value + ".\n";
    }
    text += server_xruns_text(report);
    for (const diagnostic::FindingRecord& finding : report.findings) {
        text += "- " + finding.what + " " + finding.evidence + " " + finding.change + "\n";
    }
    return text;
}

std::optional<double> glitches_per_hour(const SoakReport& report) {
    // The limit also keeps the division below away from zero. Three glitches in 1200 s give 3 *
    // 3600 / 1200 = 9 per hour.
    if (report.seconds_played < 1.0) {
        return std::nullopt;
    }
    return static_cast<double>(report.glitch_count) * 3600.0 / report.seconds_played;
}

namespace {

std::string rate_text(const std::optional<double>& rate) {
    if (!rate) {
        return "-";
    }
    // Not printf: the window runs under the user's locale, which may write a decimal comma.
    return base::fixed_text(*rate, 1).value_or("-");
}

std::string worst_second_text(const SoakReport& report) {
    if (!report.worst_second) {
        return "-";
    }
    // The percentage is the report's figure for the run as a whole, not one looked up in the list
    // of seconds.
    return clock_text(*report.worst_second) + ", " + whole_percent(report.worst_budget_percent);
}

std::string soak_label(const SoakReport& report) {
    return "soak of " + clock_text(report.seconds_played) + " at buffer " +
           std::to_string(report.buffer) + ", " + std::to_string(report.notes) + " notes on " +
           report.output;
}

std::string row(const std::string& measure, const std::string& a, const std::string& b) {
    char text[160];
    // Shorter cells are padded to 20 and 18 bytes to line up the columns; a longer cell pushes the
    // rest to the right.
    std::snprintf(text, sizeof text, "%-20s %-18s %s\n", measure.c_str(), a.c_str(), b.c_str());
    return text;
}

// Whether the two soaks' glitches, however split between them, could have told their rates
// apart: all of them on either side is the split least likely under one rate.
bool could_tell_apart(const SoakReport& a, const SoakReport& b) {
    // Negative counts are refused first, which also keeps the subtraction in the overflow check
    // below within range.
    if (a.glitch_count < 0 || b.glitch_count < 0) {
        return false;
    }
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // The sum stops at the largest value instead of overflowing, which would be undefined for
    // signed integers.
    const std::int64_t total =
        a.glitch_count > most - b.glitch_count ? most : a.glitch_count + b.glitch_count;
    // Both extremes are tried because the soaks may differ in length, and all glitches falling in
    // the shorter one is the less likely case. If even the smaller p-value misses the level, the
    // real split has no chance to reach it.
    return std::min(same_rate_p_value(total, a.seconds_played, 0, b.seconds_played),
                    same_rate_p_value(0, a.seconds_played, total, b.seconds_played)) <
           SAME_RATE_LEVEL;
}

} // namespace

std::string soak_comparison_text(const SoakReport& a, const std::string& a_source,
                                 const SoakReport& b, const std::string& b_source) {
    std::string text = "A: " + soak_label(a) + " (" + a_source + ")\n" + "B: " + soak_label(b) +
                       " (" + b_source + ")\n\n";
    text += row("Measure", "A", "B");
    text += row("Played", clock_text(a.seconds_played), clock_text(b.seconds_played));
    text += row("Glitches", std::to_string(a.glitch_count), std::to_string(b.glitch_count));
    const std::optional<double> ra = glitches_per_hour(a);
    const std::optional<double> rb = glitches_per_hour(b);
    text += row("Glitches per hour", rate_text(ra), rate_text(rb));
    text += row("Worst second", worst_second_text(a), worst_second_text(b));

    // Stands unless one of the last two branches replaces it; the first three only supply the
    // reason.
    std::string conclusion = "No clear difference";
    std::string why;
    // Must come first: the branches after it read both rates without testing them.
    if (!ra || !rb) {
        why = "one of them played too briefly to tell";
    } else if (!could_tell_apart(a, b)) {
        why = "too few glitches to tell apart (" + std::to_string(a.glitch_count) + " and " +
              std::to_string(b.glitch_count) + ")";
    } else if (same_rate_p_value(a.glitch_count, a.seconds_played, b.glitch_count,
                                 b.seconds_played) >= SAME_RATE_LEVEL) {
        why = "their glitches per hour do not differ clearly (" + rate_text(ra) + " and " +
              rate_text(rb) + ")";
    } else if (*rb < *ra) {
        // The verdict is on B, so swapping the two reports turns Better into Worse. It is reached
        // only after the rates were found to differ clearly, so a merely lower number is not
        // enough.
        conclusion = "Better";
        why = "B had fewer glitches per hour (" + rate_text(rb) + " against " + rate_text(ra) + ")";
    } else {
        conclusion = "Worse";
        why = "B had more glitches per hour (" + rate_text(rb) + " against " + rate_text(ra) + ")";
    }
    // Qualifies the reason and leaves the conclusion as it is.
    if (a.buffer != b.buffer || a.notes != b.notes) {
        why += "; they played at different buffers or note counts";
    }
    return text + "\nConclusion: " + conclusion + " \u2014 " + why + ".\n";
}

int soak_exit_status(const SoakReport& report) {
    if (report.stopped_by_user) {
        return CONSOLE_CANCELLED;
    }
    // The whole "or" is the condition of the choice. The total includes near misses, so a run with
    // nothing worse than those still does not pass.
    return report.ended_early || report.glitch_count > 0 ? CONSOLE_NOT_PASSED : CONSOLE_PASSED;
}

} // namespace veltric
