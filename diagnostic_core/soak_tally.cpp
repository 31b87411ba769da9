#include "diagnostic_core/soak_tally.h"

#include "diagnostic_records/pass_rule.h"
#include "platform/process_usage.h"

#include <algorithm>
#include <cmath>

namespace diagnostic {

namespace {

// Distinct callback error texts kept; later ones share the last slot's words.
constexpr std::size_t KEPT_ERROR_TEXTS = 8;
// Slack over the asked length: the run's last callbacks and a late end.
constexpr double SECONDS_SLACK = 2.0;
// A server's xrun reports this close to the previous one are the same glitch: a client stopped
// for 0.3 s brings about 60 reports, one every period or two (2.7 ms at 128 frames), and a
// stopped counting client gets all of its reports at once on resume. A quarter second joins
// those of one stall and still keeps apart stalls that a listener hears as two.
constexpr double XRUN_MERGE_SECONDS = 0.25;
// A server xrun with a slow or late callback of ours this close is ours: the counting client
// hears of a stall of its own process only when it resumes, up to a stop's length later.
constexpr double OWN_GLITCH_NEAR_SECONDS = 1.0;

double milliseconds(double seconds) {
    return std::round(seconds * 1000.0) / 1000.0;
}

// A program busy on the audio thread's own processor at glitches comes first; then one busy
// only while glitches happened: ranked by how much more of a core it used, on average, in the
// glitch seconds than in the others.
bool ranks_before(const SoakProgramRecord& a, const SoakProgramRecord& b) {
    const auto shared = [](const SoakProgramRecord& p) {
        return p.glitches_on_audio_processor.value_or(0);
    };
    if (shared(a) != shared(b)) {
        return shared(a) > shared(b);
    }
    return a.glitch_seconds_core_percent - a.other_seconds_core_percent.value_or(0.0) >
           b.glitch_seconds_core_percent - b.other_seconds_core_percent.value_or(0.0);
}

} // namespace

SoakTally::SoakTally(double seconds_asked, int sample_rate) : rate_(sample_rate) {
    seconds_.reserve(static_cast<std::size_t>(std::ceil(seconds_asked + SECONDS_SLACK)));
    glitches_.reserve(MAX_KEPT_GLITCHES);
}

double SoakTally::played(double now) const {
    return origin_ ? std::max(0.0, now - *origin_) : 0.0;
}

int SoakTally::second_at(double now) const {
    return static_cast<int>(std::floor(played(now)));
}

SoakTally::Second& SoakTally::second(double at) {
    const auto index = static_cast<std::size_t>(std::max(0.0, std::floor(at)));
    if (index >= seconds_.size()) {
        seconds_.resize(index + 1);
    }
    return seconds_[index];
}

int SoakTally::name_index(const std::string& name) {
    const auto it = std::find(names_.begin(), names_.end(), name);
    if (it != names_.end()) {
        return static_cast<int>(it - names_.begin());
    }
    names_.push_back(name);
    return static_cast<int>(names_.size()) - 1;
}

void SoakTally::add_glitch(const Glitch& glitch) {
    ++glitch_count_;
    // As the record will give its size, so that the count and the list agree.
    if (is_near_miss(glitch.kind, round_to(glitch.size, 2))) {
        ++near_misses_;
    }
    ++second(glitch.at).glitches;
    last_glitch_at_ = std::max(last_glitch_at_.value_or(glitch.at), glitch.at);
    if (glitches_.size() < MAX_KEPT_GLITCHES) {
        glitches_.push_back(glitch);
    }
}

void SoakTally::add(const SoakSample& sample) {
    if (!origin_) {
        origin_ = sample.start;
    }
    const double at = sample.start - *origin_;
    Second& s = second(at);
    ++callbacks_;
    ++s.callbacks;
    if (sample.timing.frames > 0) {
        const double ratio = sample.timing.duration * rate_ / sample.timing.frames;
        s.ratio_sum += ratio;
        s.worst_ratio = std::max(s.worst_ratio, ratio);
        worst_ratio_ = std::max(worst_ratio_, ratio);
        if (ratio >= MAX_WORST_RATIO) {
            add_glitch({milliseconds(at), GlitchKind::slow_callback, ratio * 100.0});
        }
    }
    ++frames_seen_[sample.timing.frames];
    CallbackSample timing = sample.timing;
    if (sample.frame_gap > 0) {
        // The server's clock: the frames it played while this client did not answer.
        timing.gap = static_cast<double>(sample.frame_gap) / rate_;
    }
    // The first callback's gap reaches back into the warm-up, before the run's clock.
    if (at > 0.0 && is_late_gap(timing)) {
        // Timed where the wait began: the end of the previous callback's period.
        const double began = std::max(0.0, at - timing.gap);
        ++second(began).late_gaps;
        add_glitch({milliseconds(began), GlitchKind::late_gap, timing.gap * 1000.0});
    }
    if (sample.failed) {
        add_error(sample.start, "render");
    }
}

void SoakTally::add_server_xrun(double at) {
    if (!origin_ || at < *origin_) {
        return;
    }
    ++server_xruns_;
    const double from_start = milliseconds(at - *origin_);
    if (last_xrun_at_ && from_start - *last_xrun_at_ <= XRUN_MERGE_SECONDS) {
        if (last_xrun_glitch_) {
            glitches_[*last_xrun_glitch_].size += 1.0;
        }
    } else {
        const std::size_t kept = glitches_.size();
        add_glitch({from_start, GlitchKind::server_xrun, 1.0});
        last_xrun_glitch_ =
            glitches_.size() > kept ? std::optional<std::size_t>(kept) : std::nullopt;
    }
    last_xrun_at_ = from_start;
}

bool SoakTally::someone_elses(const Glitch& xrun) const {
    return std::none_of(glitches_.begin(), glitches_.end(), [&xrun](const Glitch& g) {
        return (g.kind == GlitchKind::slow_callback || g.kind == GlitchKind::late_gap) &&
               std::abs(g.at - xrun.at) <= OWN_GLITCH_NEAR_SECONDS;
    });
}

void SoakTally::add_untimed(std::uint64_t callbacks) {
    callbacks_ += static_cast<std::int64_t>(callbacks);
}

void SoakTally::add_error(double at, const std::string& text) {
    auto it = std::find(errors_.begin(), errors_.end(), text);
    if (it == errors_.end() && errors_.size() < KEPT_ERROR_TEXTS) {
        errors_.push_back(text);
        it = errors_.end() - 1;
    }
    const int index = it == errors_.end() ? -1 : static_cast<int>(it - errors_.begin());
    add_glitch({milliseconds(origin_ ? std::max(0.0, at - *origin_) : 0.0),
                GlitchKind::callback_error, 0.0, index});
}

void SoakTally::add_reading(int second_index, const UsageRecord& usage,
                            const ProcessorReading& where) {
    Second& s = second(second_index);
    s.read = true;
    s.steal_percent = usage.steal_percent;
    s.pressure_percent = usage.cpu_pressure_percent;
    const bool glitchy = s.glitches > 0;
    (glitchy ? glitch_seconds_read_ : other_seconds_read_) += 1;
    std::size_t kept = 0;
    for (const ProgramUsageRecord& program : usage.top) {
        // The sound server works for our own sound: never the busiest other program.
        if (platform::is_sound_system(program.name) || kept == SOAK_PROGRAMS_PER_SECOND) {
            continue;
        }
        if (kept++ == 0) {
            s.busiest = name_index(program.name);
            s.busiest_percent = program.core_percent;
        }
        ProgramSums& sums = programs_[program.name];
        (glitchy ? sums.glitch_seconds_percent : sums.other_seconds_percent) +=
            program.core_percent;
        if (program.core_percent >= BUSY_PROGRAM_CORE_PERCENT) {
            sums.glitches_while_busy += s.glitches;
            if (where.audio_processor && std::find(where.sharing.begin(), where.sharing.end(),
                                                   program.name) != where.sharing.end()) {
                sums.glitches_on_audio_processor += s.glitches;
                if (s.glitches > 0) {
                    sums.audio_processor = where.audio_processor;
                }
            }
        }
    }
}

SoakSecondRecord SoakTally::second_record(std::size_t index) const {
    const Second& s = seconds_[index];
    SoakSecondRecord record;
    record.second = static_cast<int>(index);
    record.callbacks = s.callbacks;
    record.mean_budget_percent =
        s.callbacks > 0 ? round_to(s.ratio_sum / static_cast<double>(s.callbacks) * 100.0, 2) : 0.0;
    record.worst_budget_percent = round_to(s.worst_ratio * 100.0, 2);
    record.late_gaps = s.late_gaps;
    record.glitches = s.glitches;
    if (s.busiest >= 0) {
        record.busiest_program = names_[static_cast<std::size_t>(s.busiest)];
        record.busiest_core_percent = round_to(s.busiest_percent, 2);
    }
    record.steal_percent = s.steal_percent;
    record.cpu_pressure_percent = s.pressure_percent;
    return record;
}

SoakGlitchRecord SoakTally::glitch_record(const Glitch& g) const {
    SoakGlitchRecord record;
    record.at_seconds = g.at;
    record.kind = g.kind;
    switch (g.kind) {
    case GlitchKind::slow_callback:
        record.budget_percent = round_to(g.size, 2);
        break;
    case GlitchKind::late_gap:
        record.gap_ms = round_to(g.size, 2);
        break;
    case GlitchKind::callback_error:
        record.error = g.error >= 0 ? errors_[static_cast<std::size_t>(g.error)]
                                    : std::string("an error past the kept texts");
        break;
    case GlitchKind::server_xrun:
        record.reports = static_cast<std::int64_t>(g.size);
        record.someone_elses = someone_elses(g);
        break;
    }
    const auto index = static_cast<std::size_t>(std::max(0.0, std::floor(g.at)));
    if (index < seconds_.size() && seconds_[index].busiest >= 0) {
        record.busiest_program = names_[static_cast<std::size_t>(seconds_[index].busiest)];
        record.busiest_core_percent = round_to(seconds_[index].busiest_percent, 2);
    }
    return record;
}

std::vector<SoakSecondRecord> SoakTally::second_records(int first, int end) const {
    std::vector<SoakSecondRecord> records;
    const auto last = std::min(seconds_.size(), static_cast<std::size_t>(std::max(0, end)));
    for (auto i = static_cast<std::size_t>(std::max(0, first)); i < last; ++i) {
        records.push_back(second_record(i));
    }
    return records;
}

std::vector<SoakGlitchRecord> SoakTally::glitch_records(std::size_t from, std::size_t count) const {
    std::vector<SoakGlitchRecord> records;
    for (std::size_t i = from; i < glitches_.size() && records.size() < count; ++i) {
        records.push_back(glitch_record(glitches_[i]));
    }
    return records;
}

int SoakTally::played_buffer() const {
    int buffer = 0;
    std::int64_t most = 0;
    for (const auto& [frames, count] : frames_seen_) {
        if (frames > 0 && count > most) {
            buffer = frames;
            most = count;
        }
    }
    return buffer;
}

void SoakTally::fill(SoakReport& report, double played) const {
    report.callbacks = callbacks_;
    if (const int buffer = played_buffer(); buffer > 0) {
        report.buffer = buffer;
    }
    report.worst_budget_percent = round_to(worst_ratio_ * 100.0, 2);
    report.glitch_count = glitch_count_;
    report.near_misses = near_misses_;
    report.glitch_list_cut = static_cast<std::size_t>(glitch_count_) > glitches_.size();
    fill_seconds(report, played);
    fill_glitches(report);
    fill_programs(report);
}

void SoakTally::fill_seconds(SoakReport& report, double played) const {
    const auto last = static_cast<std::size_t>(std::max(0.0, std::ceil(played)));
    const std::size_t count = std::min(seconds_.size(), std::max<std::size_t>(last, 1));
    report.seconds.clear();
    report.seconds.reserve(count);
    double worst = -1.0;
    for (std::size_t i = 0; i < count; ++i) {
        const Second& s = seconds_[i];
        SoakSecondRecord record = second_record(i);
        if (s.callbacks > 0 && s.worst_ratio > worst) {
            worst = s.worst_ratio;
            report.worst_second = record.second;
        }
        report.seconds.push_back(std::move(record));
    }
}

void SoakTally::fill_glitches(SoakReport& report) const {
    // The server's reports are drained after the callbacks of the same moment: in time order.
    std::vector<const Glitch*> ordered;
    ordered.reserve(glitches_.size());
    for (const Glitch& g : glitches_) {
        ordered.push_back(&g);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Glitch* a, const Glitch* b) { return a->at < b->at; });
    report.glitches.clear();
    report.glitches.reserve(glitches_.size());
    for (const Glitch* kept : ordered) {
        report.glitches.push_back(glitch_record(*kept));
    }
}

void SoakTally::fill_programs(SoakReport& report) const {
    report.programs.clear();
    for (const auto& [name, sums] : programs_) {
        if (glitch_seconds_read_ == 0 ||
            (sums.glitch_seconds_percent / glitch_seconds_read_ < SOAK_NAMED_PROGRAM_CORE_PERCENT &&
             sums.glitches_on_audio_processor == 0)) {
            continue; // too idle in the glitch seconds to explain any
        }
        SoakProgramRecord record;
        record.name = name;
        record.glitch_seconds_core_percent =
            round_to(sums.glitch_seconds_percent / glitch_seconds_read_, 2);
        if (other_seconds_read_ > 0) {
            record.other_seconds_core_percent =
                round_to(sums.other_seconds_percent / other_seconds_read_, 2);
        }
        record.glitches_while_busy = sums.glitches_while_busy;
        record.glitches_on_audio_processor = sums.glitches_on_audio_processor;
        record.audio_processor = sums.audio_processor;
        report.programs.push_back(std::move(record));
    }
    std::stable_sort(report.programs.begin(), report.programs.end(), ranks_before);
    constexpr std::size_t KEPT_PROGRAMS = 3;
    if (report.programs.size() > KEPT_PROGRAMS) {
        report.programs.resize(KEPT_PROGRAMS);
    }
}

} // namespace diagnostic
