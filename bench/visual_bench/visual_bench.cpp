// Prints how long one paint of the calibration visual takes at the main window's size (every
// paint rebuilds gradient, pens, fonts and the 100-point wave), against the 50 ms animation
// tick, and how long the verdict and technical texts take for a report of 60 trials.

#include "veltric_core/wording.h"
#include "veltric_visual/calibration_visual.h"

#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdio>

using diagnostic::Json;

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the measured results alive so the compiler cannot drop the work.
volatile std::size_t sink = 0;

template <class F> double microseconds_per_call(int calls, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        f();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

Json report_with_trials(int count) {
    Json trials = Json::array();
    for (int i = 0; i < count; ++i) {
        trials.push_back(Json{{"stage", i % 2 ? "polyphony" : "buffer"},
                              {"period_size", 64 << (i % 5)},
                              {"test_notes", 32 + 32 * (i % 7)},
                              {"passed", true},
                              {"driver_open", true},
                              {"late_callback_gaps", 0},
                              {"render_worst_budget_percent", 60.5},
                              {"render_p99_budget_percent", 30.25},
                              {"peak_synth_voices", 128 * (i % 7 + 1)},
                              {"callback_errors", Json::array()},
                              {"device", "Speakers (Realtek® Audio)"}});
    }
    return Json{{"tested_note_capacity", 192},
                {"sustained_note_capacity", 256},
                {"recommendation", {{"period_size", 256}, {"periods", 4}}},
                {"trials", trials}};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    veltric::CalibrationVisual visual(nullptr, true);
    visual.resize(686, 250);
    QImage image(visual.size(), QImage::Format_ARGB32_Premultiplied);
    visual.begin();
    const int frames = 2000;
    const double paint_us = microseconds_per_call(frames, [&] {
        visual.animate();
        visual.render(&image);
    });
    std::printf("visual paint (686 x 250, running): %.1f us per frame, %.2f %% of the 50 ms tick\n",
                paint_us, paint_us / 50000.0 * 100.0);

    const Json report = report_with_trials(60);
    const double verdict_us = microseconds_per_call(2000, [&] {
        // As the window does it: the received report read into its record, then worded.
        const auto typed = diagnostic::CalibrationReport::from_json(report);
        sink = sink + veltric::plain_report(typed).second.size();
    });
    const double technical_us =
        microseconds_per_call(200, [&] { sink = sink + veltric::technical_report(report).size(); });
    std::printf("plain_report (60 trials, read from JSON): %.1f us\n", verdict_us);
    std::printf("technical_report (60 trials, %zu bytes): %.1f us\n",
                veltric::technical_report(report).size(), technical_us);
    return 0;
}
