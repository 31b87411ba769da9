/*
 * Turns blocks of per-frame peaks into note onsets, and the timings of notes into the figures of
 * one record. The finder carries its run of quiet frames from one add to the next, so a silence
 * may span blocks, which must therefore come in playing order. The summary shares no state with
 * it.
 */
#include "diagnostic_core/latency_timing.h"

#include <algorithm>
#include <functional>

namespace diagnostic {

namespace {

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 1, 3, 4,
// 10 give 3.5. An empty list would index out of range.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double ms(double seconds) {
    return round_to(seconds * 1000.0, 2);
}

} // namespace

void OnsetFinder::add(const float* peaks, std::size_t frames, double first_played_at,
                      double device_seconds) {
    const auto quiet_needed = static_cast<std::size_t>(ONSET_QUIET_SECONDS * rate_);
    for (std::size_t f = 0; f < frames; ++f) {
        if (peaks[f] <= ONSET_LEVEL) {
            ++quiet_frames_;
            continue;
        }
        // heard_any_ is set after the loop, so the first block gives no onset, but its trailing
        // quiet counts for the next. At 48000 Hz the quiet needed is 960 frames.
        if (heard_any_ && quiet_frames_ >= quiet_needed) {
            onsets_.push_back({first_played_at + static_cast<double>(f) / rate_, device_seconds});
        }
        quiet_frames_ = 0;
    }
    heard_any_ = true;
}

std::optional<OnsetFinder::Onset> OnsetFinder::first_since(double since) const {
    for (const Onset& onset : onsets_) {
        if (onset.played_at >= since) {
            return onset;
        }
    }
    return std::nullopt;
}

bool OnsetFinder::quiet_for(double seconds) const {
    return heard_any_ && static_cast<double>(quiet_frames_) >= seconds * rate_;
}

LatencyRecord summarise_latency(const std::vector<NoteTiming>& notes, int buffer,
                                std::optional<int> periods, const std::string& through) {
    std::vector<double> whole;
    std::vector<double> ours;
    std::vector<double> server;
    std::vector<double> device;
    for (const NoteTiming& note : notes) {
        const double device_part = note.device_seconds.value_or(0.0);
        whole.push_back(note.heard_at - note.key_at);
        ours.push_back(note.ours_at - note.key_at);
        // What the device did not report stays in the server's part: 30 ms with 10 reported leave
        // 20, with none reported 30.
        server.push_back(note.heard_at - note.ours_at - device_part);
        if (note.device_seconds) {
            device.push_back(*note.device_seconds);
        }
    }
    LatencyRecord record;
    record.buffer = buffer;
    record.periods = periods;
    record.median_ms = ms(median(whole));
    record.min_ms = ms(*std::min_element(whole.begin(), whole.end()));
    record.max_ms = ms(*std::max_element(whole.begin(), whole.end()));
    record.ours_ms = ms(median(ours));
    record.server_ms = ms(median(server));
    // Left out unless all notes have the figure, so that it covers the same notes as the other
    // medians.
    if (device.size() == notes.size()) {
        record.device_reported_ms = ms(median(device));
    }
    record.through = through;
    record.notes = static_cast<int>(notes.size());
    return record;
}

} // namespace diagnostic
