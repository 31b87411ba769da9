// A soak's texts through JACK: the status line names the server's rate only there, and the
// summary tells the server's xruns with their reports and whose they were. Under load a run
// has many glitches: the summary lists those that matter most, in time order. Two soaks compare
// by the test of two rates, whatever the ratio of their rates.

#include "veltric_core/soak_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace veltric {
namespace {

// The same record is worded twice. The sample rate is set from the start, yet it shows only once
// `through` says JACK, so the rate's presence alone must not bring it into the line. Rounding
// differs by figure: 91.6 % becomes 92 %, while the last glitch keeps its milliseconds, 11.5 as
// 0:11.500.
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
    report.sample_rate = 48000; // no periods: the JACK server keeps its own
    report.notes = 16;
    report.output = "the JACK server test";
    // Reports, not glitches: the two xrun glitches below stand for 60 + 1 = 61 reports. The
    // summary gives both figures, "2 server xruns" in the headline and "61 xruns" in the server's
    // own line, and they must not be mixed up.
    report.server_xruns = 61;
    report.glitch_count = 3;
    diagnostic::SoakGlitchRecord late;
    late.at_seconds = 12.2;
    late.kind = diagnostic::GlitchKind::late_gap;
    late.gap_ms = 301.0;
    diagnostic::SoakGlitchRecord ours;
    ours.at_seconds = 12.5;
    ours.kind = diagnostic::GlitchKind::server_xrun;
    // One glitch can gather many reports. The number is printed for these 60, but not for the
    // single report of `theirs`.
    ours.reports = 60;
    ours.someone_elses = false;
    diagnostic::SoakGlitchRecord theirs;
    theirs.at_seconds = 20.0;
    theirs.kind = diagnostic::GlitchKind::server_xrun;
    theirs.reports = 1;
    // This flag brings the words "someone else's" to the glitch's own line and adds the closing
    // line that counts such glitches, here 1.
    theirs.someone_elses = true;
    report.glitches = {late, ours, theirs};

    const std::string text = soak_summary_text(report);
    // Each fragment is looked up by itself, so this loop does not check their order;
    // TheSummaryGivesEachPartInItsOrder compares a whole summary. The leading spaces and the
    // newlines in the fragments do fix the layout of the lines.
    for (const char* line :
         {"Played 0:30 of 0:30 at buffer 128 (48000 Hz) with 16 notes on the JACK "
          "server test.\n",
          "3 glitches (1 late callback, 2 server xruns):\n",
          "  0:12.500  xrun reported by the sound server (60 reports)\n",
          "  0:20.000  xrun reported by the sound server, no slow callback of ours near it: "
          "someone else's\n",
          "The sound server reported 61 xruns.\n",
          "1 server xrun glitch had no slow callback of ours near: someone else's.\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
    // No xrun: proof of none from jackd, only of none reported from PipeWire's JACK.
    report.server_xruns = 0;
    report.glitches.clear();
    // std::pair decays the literals to `const char*`, so both entries have one type although their
    // texts differ in length; a braced list in a range-for needs that. The library's version
    // string is what tells the two servers apart: the second one names PipeWire.
    for (const auto& [library, words] :
         {std::pair("1.9.21", "The sound server reported no xrun.\n"),
          std::pair("3.0.0.0 (using PipeWire 0.3.65)",
                    "The sound server reported no xrun (under PipeWire's JACK, which reports "
                    "only a device's xruns, that means none was reported, not that none "
                    "happened).\n")}) {
        SCOPED_TRACE(library);
        report.jack_library = library;
        EXPECT_NE(soak_summary_text(report).find(words), std::string::npos)
            << soak_summary_text(report);
    }
}

// `percent` alone decides how the summary words this glitch: below 100 it is a near miss, from 100
// on a dropout. Both the ranking tests and the near-miss rows rely on that.
diagnostic::SoakGlitchRecord slow(double at, double percent) {
    diagnostic::SoakGlitchRecord g;
    g.at_seconds = at;
    g.kind = diagnostic::GlitchKind::slow_callback;
    g.budget_percent = percent;
    return g;
}

// A gap counts as a dropout whatever its length; `ms` appears in the glitch's line, as in "a gap
// of 303 ms".
diagnostic::SoakGlitchRecord late(double at, double ms) {
    diagnostic::SoakGlitchRecord g;
    g.at_seconds = at;
    g.kind = diagnostic::GlitchKind::late_gap;
    g.gap_ms = ms;
    return g;
}

// The error text is printed after "callback error: ", so the expected lines below repeat "render
// failed".
diagnostic::SoakGlitchRecord failed(double at) {
    diagnostic::SoakGlitchRecord g;
    g.at_seconds = at;
    g.kind = diagnostic::GlitchKind::callback_error;
    g.error = "render failed";
    return g;
}

// `someone_elses` affects the rank as well as the words: an xrun of ours is listed before one of
// someone else's when there is no room for both.
diagnostic::SoakGlitchRecord xrun(double at, std::int64_t reports, bool someone_elses) {
    diagnostic::SoakGlitchRecord g;
    g.at_seconds = at;
    g.kind = diagnostic::GlitchKind::server_xrun;
    g.reports = reports;
    g.someone_elses = someone_elses;
    return g;
}

// A minute's soak on the test output with `glitches`, all of them counted.
diagnostic::SoakReport minute_with(const std::vector<diagnostic::SoakGlitchRecord>& glitches) {
    diagnostic::SoakReport report;
    report.seconds_asked = report.seconds_played = 60.0;
    report.output = "the test output";
    report.glitches = glitches;
    // The count matches the list, so by itself this report is not a cut one. `near_misses` stays
    // unset, which makes the summary count near misses from the list; tests that need a worker's
    // count set it afterwards.
    report.glitch_count = static_cast<std::int64_t>(glitches.size());
    return report;
}

// A slow callback that finished within its period is a near miss: counted apart from the
// dropouts in the summary and the status line, and the run still fails. A report without the
// count (written before it was kept) counts them from its list; the worker's count stands for
// glitches past the kept list.
TEST(SoakText, NearMissesAreCountedApartFromDropouts) {
    // The first row holds the boundary: 99.99 % and 85 % are near misses, while 100.0 % and the
    // late gap are dropouts, hence 2 and 2. The kinds in brackets cover the dropouts alone, so
    // that row says "1 slow callback" although its list has three. In the third row the worker's
    // figures win over the list: 48 - 45 = 3 dropouts, of which the kept list can name one.
    const struct {
        const char* name;
        std::vector<diagnostic::SoakGlitchRecord> glitches;
        std::optional<std::int64_t> near_misses; // as the worker counted them
        std::int64_t glitch_count;
        std::string headline;
        std::string status;
    } rows[] = {
        {"dropouts and near misses, counted from the list",
         {slow(1.0, 99.99), slow(2.0, 100.0), late(3.0, 40.0), slow(4.0, 85.0)},
         std::nullopt,
         4,
         "2 dropouts, 2 near misses (1 late callback, 1 slow callback):\n",
         "2 dropouts, 2 near misses"},
        {"only near misses",
         {slow(1.0, 90.0)},
         std::nullopt,
         1,
         "0 dropouts, 1 near miss:\n",
         "0 dropouts, 1 near miss"},
        {"the worker's count past a cut list",
         {slow(1.0, 90.0), failed(2.0)},
         45,
         48,
         "3 dropouts, 45 near misses (1 callback error; the list was cut at 2):\n",
         "3 dropouts, 45 near misses"},
        {"no near miss keeps the glitches' words",
         {slow(1.0, 130.0)},
         0,
         1,
         "1 glitch (1 slow callback):\n",
         "1 glitch"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        diagnostic::SoakReport report = minute_with(row.glitches);
        report.glitch_count = row.glitch_count;
        // The list is cut when more glitches were counted than kept: 48 against 2 in the third
        // row, equal numbers in the others.
        report.glitch_list_cut = row.glitch_count > static_cast<std::int64_t>(row.glitches.size());
        report.near_misses = row.near_misses;
        const std::string text = soak_summary_text(report);
        // The newline in front ties the headline to the start of a line, so "1 glitch" cannot
        // match inside a longer figure such as "11 glitch".
        EXPECT_NE(text.find("\n" + row.headline), std::string::npos) << text;
        // Near misses alone also give status 1, as the second row shows with 0 dropouts.
        EXPECT_EQ(soak_exit_status(report), 1);
        // The count survives the report's JSON.
        EXPECT_EQ(soak_summary_text(diagnostic::SoakReport::from_json(report.to_json())), text);

        diagnostic::SoakStatusRecord status;
        status.glitches = row.glitch_count;
        // near_miss_count gives the worker's count where the report has one and otherwise counts
        // the list: 2 for the first row, 45 for the third. The status line and the summary thus
        // start from the same number.
        status.near_misses = diagnostic::near_miss_count(report);
        const std::string line =
            soak_status_text(diagnostic::SoakStatusRecord::from_json(status.to_json()));
        // The glitch words can be matched at the very end because this status sets no time for a
        // last glitch, so nothing like "last at" follows them.
        EXPECT_TRUE(line.ends_with(" \u00b7 " + row.status)) << line;
    }
}

// The glitch lines of a summary, in the order printed.
std::vector<std::string> listed_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // On a last line without a newline `end` is npos; `end - at` is then still larger than
        // what is left, and substr stops at the end of the text.
        const std::string line = text.substr(at, end - at);
        // Two spaces and then a digit mark a glitch line. The digit is what keeps out the indented
        // "  ... and 26 more in the report." line. The size check comes first because it guards
        // `line[2]`.
        if (line.size() > 2 && line.starts_with("  ") && line[2] >= '0' && line[2] <= '9') {
            lines.push_back(line);
        }
        // Without a newline there is no next line, so `at` jumps to the size and ends the loop;
        // `end + 1` would wrap round to 0 and start again from the top.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The rows show two separate steps: first a rank chooses at most SUMMARY_GLITCHES glitches, then
// the chosen ones are put in time order. A glitch can therefore be the most important and still be
// printed last, as the stop at 0:15 is.
TEST(SoakText, TheSummaryListsTheGlitchesThatMatterMostInTimeOrder) {
    // 45 slow callbacks at 0:01..0:06 whose sizes run 86..130 % out of time order.
    std::vector<diagnostic::SoakGlitchRecord> loaded;
    for (int i = 0; i < 45; ++i) {
        // The product and the remainder are integers. 17 and 45 share no factor, so i * 17 % 45
        // takes each value from 0 to 44 once and no two callbacks tie. For i = 37 it is 629 % 45 =
        // 44, which puts the largest, 130 %, at 1 + 37 * 0.11 = 5.07 s; i = 1 gives 103 % at 1.11
        // s.
        loaded.push_back(slow(1.0 + i * 0.11, 86.0 + i * 17 % 45));
    }
    std::vector<diagnostic::SoakGlitchRecord> slow_then_stop = loaded;
    // This makes 46 glitches for 20 places, so 26 are left for the "more" line. The stop takes one
    // place and the 19 largest slow callbacks the others, 112 % to 130 %, which leaves out the 103
    // % at 0:01.110.
    slow_then_stop.push_back(late(15.0, 303.0));

    std::vector<diagnostic::SoakGlitchRecord> every_kind;
    for (int i = 0; i < 20; ++i) {
        // The slow callbacks are large on purpose, 200 % to 219 %: the four glitches added next
        // must outrank them by kind, even a gap of just 12 ms. That leaves 16 places for slow
        // callbacks, so the four smallest, 200 % to 203 %, drop out.
        every_kind.push_back(slow(1.0 + i, 200.0 + i));
    }
    for (const auto& g :
         {late(30.0, 12.0), failed(31.0), xrun(32.0, 60, false), xrun(33.0, 1, true)}) {
        every_kind.push_back(g);
    }

    // 21 glitches, one too many. The one dropped is someone else's xrun, although it comes first
    // in time, while ours at 0:40 stays although it comes last.
    std::vector<diagnostic::SoakGlitchRecord> gaps_and_xruns = {xrun(0.5, 1, true)};
    for (int i = 0; i < 19; ++i) {
        gaps_and_xruns.push_back(late(1.0 + i, 50.0));
    }
    gaps_and_xruns.push_back(xrun(40.0, 60, false));

    std::vector<diagnostic::SoakGlitchRecord> equals;
    for (int i = 0; i < 25; ++i) {
        // With equal sizes time decides: the 20th callback falls at 1 + 19 * 0.5 = 10.5 s and is
        // the last one listed, and the one at 11.0 s is the first left out.
        equals.push_back(slow(1.0 + i * 0.5, 90.0));
    }
    // Exactly as many glitches as there are places: the limit itself must not cause a cut or a
    // "more" line.
    std::vector<diagnostic::SoakGlitchRecord> twenty(loaded.begin(), loaded.begin() + 20);

    const struct {
        const char* name;
        std::vector<diagnostic::SoakGlitchRecord> glitches;
        std::vector<std::string> listed;
        std::vector<std::string> left_out;
        // Empty means that the summary must have no such line, not that the check is skipped.
        std::string more;
    } rows[] = {
        {"a stop after a loaded start",
         slow_then_stop,
         {"  0:15.000  late callback, a gap of 303 ms", "  0:05.070  slow callback, 130 % of its "
                                                        "budget"},
         {"  0:01.000  near miss: slow callback, 86 % of its budget",
          "  0:01.110  slow callback, 103 % of its budget"},
         "  ... and 26 more in the report.\n"},
        {"a sound that stopped before a slow callback that finished",
         every_kind,
         {"  0:30.000  late callback, a gap of 12 ms", "  0:31.000  callback error: render failed",
          "  0:32.000  xrun reported by the sound server (60 reports)",
          "  0:33.000  xrun reported by the sound server, no slow callback of ours near it: "
          "someone else's",
          "  0:20.000  slow callback, 219 % of its budget"},
         {"  0:01.000  slow callback, 200 % of its budget",
          "  0:04.000  slow callback, 203 % of its budget"},
         "  ... and 4 more in the report.\n"},
        {"our xrun before someone else's",
         gaps_and_xruns,
         {"  0:40.000  xrun reported by the sound server (60 reports)"},
         {"  0:00.500  xrun reported by the sound server, no slow callback of ours near it: "
          "someone else's"},
         "  ... and 1 more in the report.\n"},
        {"among equals the earlier",
         equals,
         {"  0:10.500  near miss: slow callback, 90 % of its budget"},
         {"  0:11.000  near miss: slow callback, 90 % of its budget"},
         "  ... and 5 more in the report.\n"},
        {"twenty, all listed",
         twenty,
         {"  0:01.000  near miss: slow callback, 86 % of its budget"},
         {},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const diagnostic::SoakReport report = minute_with(row.glitches);
        const std::string text = soak_summary_text(report);
        const std::vector<std::string> lines = listed_lines(text);
        // ASSERT, so that a wrong number of lines stops the test here instead of adding a failure
        // for each expected line.
        ASSERT_EQ(lines.size(), std::min(row.glitches.size(), SUMMARY_GLITCHES)) << text;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // Times of one width ("0:05.070") sort as text.
            EXPECT_LE(lines[i - 1].substr(0, 10), lines[i].substr(0, 10)) << text;
        }
        // Whole lines are compared, not fragments. A listed glitch with the right time but other
        // words fails, and so does one whose line has an addition at its end.
        for (const std::string& line : row.listed) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                                << text;
        }
        for (const std::string& line : row.left_out) {
            EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                                << text;
        }
        if (row.more.empty()) {
            EXPECT_EQ(text.find("more in the report"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(row.more), std::string::npos) << text;
        }
    }
}

} // namespace
} // namespace veltric

namespace veltric {
namespace {

TEST(SoakText, GlitchTimesArePlacedOnTheClockWhereTheReportKeptTheFirstCallback) {
    // Local time is the reader's: this test reads it as UTC.
    setenv("TZ", "UTC", 1);
    // setenv changes the environment alone; tzset makes the C library take the zone from it before
    // the times are formatted. Both work on the whole process, so tests that run later in it read
    // local time as UTC too.
    tzset();
    diagnostic::SoakReport report;
    report.seconds_asked = 60.0;
    report.seconds_played = 60.0;
    report.glitch_count = 1;
    diagnostic::SoakGlitchRecord g;
    g.at_seconds = 15.012;
    g.kind = diagnostic::GlitchKind::late_gap;
    g.gap_ms = 303.0;
    report.glitches = {g};
    // 2027-01-04 13:20:11.153 UTC, 1.4 s after the run started.
    report.started_at = 1799068809.753;
    // Glitch times count from this moment, not from `started_at`. 13:20:11.153 plus 15.012 s gives
    // 13:20:26.165; counted from the start of the run it would be 1.4 s earlier, 13:20:24.765, and
    // the expected text would not match.
    report.first_callback_at = 1799068811.153;
    const std::string text = soak_summary_text(report);
    EXPECT_NE(text.find("1 glitch (1 late callback), timed from the first callback at "
                        "2027-01-04 13:20:11.153 (local time):\n"
                        "  0:15.012 (13:20:26.165)  late callback, a gap of 303 ms\n"),
              std::string::npos)
        << text;
    // A report kept before the first callback's time was: the times from it alone.
    report.first_callback_at.reset();
    const std::string older = soak_summary_text(report);
    EXPECT_NE(older.find("1 glitch (1 late callback):\n  0:15.012  late callback"),
              std::string::npos)
        << older;
}

// Every part of a summary, whole and in its order: what played and how it ended, the
// callbacks, the glitches with their lines, the other programs, the realtime facts, the
// server's xruns and the findings.
TEST(SoakText, TheSummaryGivesEachPartInItsOrder) {
    // The base report asks for 60 seconds and counts this one glitch. The fields set below each
    // feed a part of the expected text; `server_xruns` stays unset on purpose, which gives the
    // sentence that this output does not count them. A count of 0 would say that none was
    // reported.
    diagnostic::SoakReport report = minute_with({slow(17.3, 131.2)});
    report.seconds_played = 42.5;
    report.buffer = 256;
    report.periods = 2;
    report.sample_rate = 44100;
    report.notes = 64;
    report.stopped_by_user = true;
    report.callbacks = 7300;
    report.worst_budget_percent = 131.2;
    report.worst_second = 17.0;
    // The program noted on the glitch extends that glitch's own line. The program record below
    // feeds a different line, with its share in the seconds with glitches beside its share in the
    // other seconds.
    report.glitches.front().busiest_program = "make";
    report.glitches.front().busiest_core_percent = 95.0;
    diagnostic::SoakProgramRecord make;
    make.name = "make";
    make.glitch_seconds_core_percent = 95.0;
    make.other_seconds_core_percent = 12.0;
    report.programs = {make};
    report.realtime = {{"Audio thread", "normal priority", "test"}};
    // The summary prints the three sentences and leaves out the kind in front and the number at
    // the end. In the same way the realtime fact above appears without its source, "test".
    report.findings = {{"kind", "What.", "Evidence.", "Change.", 1.0}};
    EXPECT_EQ(soak_summary_text(report),
              "Played 0:42 of 1:00 at buffer 256 (2 periods, 44100 Hz) with 64 notes on the test "
              "output.\n"
              "Stopped before its end: what played until then is kept.\n"
              "7300 callbacks, the slowest at 131 % of its budget (at 0:17).\n"
              "1 glitch (1 slow callback):\n"
              "  0:17.300  slow callback, 131 % of its budget; busiest other program then: make "
              "(95 % of a core)\n"
              "Other programs in the seconds with glitches, of a core: make 95 % (other seconds "
              "12 %).\n"
              "Audio thread: normal priority.\n"
              "This output does not count the sound server's own xruns.\n"
              "- What. Evidence. Change.\n");
}

// Two soaks compare by the test of two rates, given their glitches in all: B is Better or Worse
// only where one rate for both would hardly have split the glitches so. The ratio of the rates
// alone says little: a factor above 2 can be chance, one below 2 clear.
TEST(SoakText, TwoSoaksDifferWhereOneRateWouldHardlySplitTheirGlitchesSo) {
    // The comparison here rests on two figures, the seconds played and the glitches counted. The
    // glitch lists stay empty, so a conclusion cannot come from them.
    const auto soak = [](double seconds, std::int64_t glitches) {
        diagnostic::SoakReport report;
        report.seconds_played = seconds;
        report.glitch_count = glitches;
        return report;
    };
    // Given the total, the question is how likely such a split is at one rate. With equal times 0
    // and 4 has a chance of 2 / 2^4 = 0.125, not clear, and 0 and 6 of 2 / 2^6 = 0.03, clear. With
    // unequal times the shares change: ten minutes against an hour expects 1 in 7 of the glitches,
    // so all 3 there has a chance of (1/7)^3 = 0.003.
    const struct {
        const char* name;
        double a_seconds;
        std::int64_t a_glitches;
        double b_seconds;
        std::int64_t b_glitches;
        std::string conclusion;
    } rows[] = {
        {"none on either side", 3600.0, 0, 3600.0, 0,
         "No clear difference \u2014 too few glitches to tell apart (0 and 0)."},
        {"a factor above 2, yet any split of 4 is likely", 3600.0, 0, 3600.0, 4,
         "No clear difference \u2014 too few glitches to tell apart (0 and 4)."},
        {"6 on one side of equal times", 3600.0, 0, 3600.0, 6,
         "Worse \u2014 B had more glitches per hour (6.0 against 0.0)."},
        {"a factor above 2, yet not clear", 3600.0, 10, 3600.0, 21,
         "No clear difference \u2014 their glitches per hour do not differ clearly (10.0 and "
         "21.0)."},
        {"within a factor of 2, yet clear", 3600.0, 100, 3600.0, 180,
         "Worse \u2014 B had more glitches per hour (180.0 against 100.0)."},
        {"fewer in B", 3600.0, 30, 3600.0, 10,
         "Better \u2014 B had fewer glitches per hour (10.0 against 30.0)."},
        {"an hour and ten minutes at one rate", 3600.0, 6, 600.0, 1,
         "No clear difference \u2014 their glitches per hour do not differ clearly (6.0 and "
         "6.0)."},
        {"a factor of 3 from a short A, yet not clear", 600.0, 3, 3600.0, 6,
         "No clear difference \u2014 their glitches per hour do not differ clearly (18.0 and "
         "6.0)."},
        {"3 in ten minutes against none in an hour", 3600.0, 0, 600.0, 3,
         "Worse \u2014 B had more glitches per hour (18.0 against 0.0)."},
        {"half a second", 0.5, 0, 3600.0, 20,
         "No clear difference \u2014 one of them played too briefly to tell."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text =
            soak_comparison_text(soak(row.a_seconds, row.a_glitches), "a.json",
                                 soak(row.b_seconds, row.b_glitches), "b.json");
        // The conclusion must be the last line. Its figures are per hour, not the raw counts: 3
        // glitches in 600 s read 3 * 3600 / 600 = 18.0, and B's rate comes first in the Better and
        // Worse sentences.
        EXPECT_TRUE(text.ends_with("\nConclusion: " + row.conclusion + "\n")) << text;
    }
}

} // namespace
} // namespace veltric
