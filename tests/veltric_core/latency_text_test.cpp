// The one line of the delay from key to sound, as the terminal, the technical text and the
// window give it: each part named where it was measured, and a missing figure with its reason.

#include "veltric_core/latency_text.h"

#include <gtest/gtest.h>

namespace {

using diagnostic::CalibrationReport;
using diagnostic::LatencyRecord;

// Buffer 128 and 20 notes are the same for each figure, which is why the expected lines below all
// say buffer 128. An empty device means that the device reported nothing, which the text keeps
// apart from a reported 0.0 ms.
LatencyRecord figure(double median, double ours, double server, std::optional<double> device,
                     const char* through, std::optional<int> periods) {
    LatencyRecord r;
    r.buffer = 128;
    r.periods = periods;
    r.median_ms = median;
    r.ours_ms = ours;
    r.server_ms = server;
    r.device_reported_ms = device;
    r.through = through;
    r.notes = 20;
    return r;
}

TEST(LatencyText, EachPartIsNamedWhereItWasMeasured) {
    // The total is rounded more coarsely than its parts: 14.04 becomes 14 while 5.46 becomes 5.5,
    // and the parts keep one decimal, as 11.61 becomes 11.6. Without a period count the words
    // about queued periods drop out. Through JACK ports the server's part already includes the
    // device's delay, so no separate device clause follows.
    const struct {
        LatencyRecord record;
        const char* line;
    } cases[] = {
        {figure(14.04, 11.61, 2.43, 0.0, diagnostic::THROUGH_MONITOR, 2),
         "From key to sound: about 14 ms at buffer 128 with 2 periods queued (11.6 ms in "
         "Veltric's buffers, 2.4 ms in the sound server; the device itself reports 0.0 ms)"},
        {figure(5.46, 2.1, 3.35, std::nullopt, diagnostic::THROUGH_MONITOR, 2),
         "From key to sound: about 5.5 ms at buffer 128 with 2 periods queued (2.1 ms in "
         "Veltric's buffers, 3.4 ms in the sound server; the device itself reports nothing)"},
        {figure(7.3, 1.96, 5.33, std::nullopt, diagnostic::THROUGH_JACK_PORTS, std::nullopt),
         "From key to sound: about 7.3 ms at buffer 128 (2.0 ms in Veltric's buffers, 5.3 ms that "
         "the JACK server declares for its playback ports, the device's own delay included)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(veltric::latency_line(c.record), c.line);
    }
}

TEST(LatencyText, AReportGivesItsLineOnlyWhenItMeasuredOrSaysWhyNot) {
    CalibrationReport report;
    EXPECT_FALSE(veltric::report_latency_line(report)); // an older worker's report
    // The member is now present but carries no measurement. With no reason given either, there is
    // still no line, and with_latency_line must hand back its text unchanged.
    report.latency.emplace();
    EXPECT_FALSE(veltric::report_latency_line(report)); // a check without the stage
    EXPECT_EQ(veltric::with_latency_line("Verdict.", report), "Verdict.");
    // The reason is stored without a full stop; the sentence around it adds one.
    report.latency_not_measured = "a note did not reach the sound server's output within 1 s";
    EXPECT_EQ(veltric::with_latency_line("Verdict.", report),
              "Verdict.\n\nFrom key to sound: not measured, because a note did not reach the "
              "sound server's output within 1 s.");
    *report.latency = figure(9.0, 3.0, 5.5, 0.5, diagnostic::THROUGH_MONITOR, 2);
    // The reason set above is still in place, so this also checks that a measured figure takes
    // precedence over it.
    EXPECT_TRUE(veltric::report_latency_line(report)->starts_with("From key to sound: about 9.0"));
}

} // namespace
