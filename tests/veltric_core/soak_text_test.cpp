// A soak's texts through JACK: the status line names the server's rate only there, and the
// summary tells the server's xruns with their reports and whose they were.

#include "veltric_core/soak_text.h"

#include <gtest/gtest.h>

#include <string>

namespace veltric {
namespace {

TEST(SoakText, TheStatusLineSaysJackAndItsRateOnlyThroughJack) {
    diagnostic::SoakStatusRecord status;
    status.seconds_played = 12.0;
    status.seconds_asked = 40.0;
    status.callbacks = 4500;
    status.worst_budget_percent = 91.6;
    status.glitches = 2;
    status.last_glitch_at = 11.5;
    status.buffer = 128;
    status.sample_rate = 48000;
    EXPECT_EQ(soak_status_text(status), "Playing 0:12 of 0:40 at buffer 128 \u00b7 4500 callbacks "
                                        "\u00b7 worst 92 % of the budget \u00b7 2 glitches, last "
                                        "at 0:11.500");
    status.through = diagnostic::SOAK_THROUGH_JACK;
    EXPECT_EQ(soak_status_text(status),
              "Playing 0:12 of 0:40 at buffer 128 through JACK at 48000 Hz \u00b7 4500 callbacks "
              "\u00b7 worst 92 % of the budget \u00b7 2 glitches, last at 0:11.500");
}

TEST(SoakText, TheSummaryTellsTheServersXrunsWithTheirReportsAndWhoseTheyWere) {
    diagnostic::SoakReport report;
    report.seconds_asked = report.seconds_played = 30.0;
    report.buffer = 128;
    report.periods = 4;
    report.sample_rate = 48000;
    report.notes = 16;
    report.output = "the JACK server test";
    report.server_xruns = 61;
    report.glitch_count = 3;
    diagnostic::SoakGlitchRecord late;
    late.at_seconds = 12.2;
    late.kind = diagnostic::GLITCH_LATE_GAP;
    late.gap_ms = 301.0;
    diagnostic::SoakGlitchRecord ours;
    ours.at_seconds = 12.5;
    ours.kind = diagnostic::GLITCH_SERVER_XRUN;
    ours.reports = 60;
    ours.someone_elses = false;
    diagnostic::SoakGlitchRecord theirs;
    theirs.at_seconds = 20.0;
    theirs.kind = diagnostic::GLITCH_SERVER_XRUN;
    theirs.reports = 1;
    theirs.someone_elses = true;
    report.glitches = {late, ours, theirs};

    const std::string text = soak_summary_text(report);
    for (const char* line :
         {"Played 0:30 of 0:30 at buffer 128 (4 periods, 48000 Hz) with 16 notes on the JACK "
          "server test.\n",
          "3 glitches (1 late callback, 2 server xruns):\n",
          "  0:12.500  xrun reported by the sound server (60 reports)\n",
          "  0:20.000  xrun reported by the sound server, no slow callback of ours near it: "
          "someone else's\n",
          "The sound server reported 61 xruns.\n",
          "1 server xrun glitch had no slow callback of ours near: someone else's.\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
    report.server_xruns = 0;
    report.glitches.clear();
    EXPECT_NE(soak_summary_text(report).find("The sound server reported no xrun (under PipeWire's "
                                             "JACK, which reports only a device's xruns"),
              std::string::npos);
}

} // namespace
} // namespace veltric
