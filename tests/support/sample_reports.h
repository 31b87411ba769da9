/*
 * Builds calibration reports in memory as JSON values, with fixed figures that tests can compare
 * against. One helper shapes a single trial, the passing report strings three of them together,
 * and the failing report takes a copy of the passing one and overwrites a few members. Those
 * overwrites reach trials by position, so the order of the trials matters to both reports.
 */
#pragma once
// Reports as a whole calibration leaves them, for the desktop tests that show, save and
// picture them: one that passed and one that did not (late callbacks, a busy synthesizer and
// a callback error), with the device name's "®" that every text must keep.

#include "diagnostic_records/json_text.h"

namespace test_support {

// The worst render figure is derived from the p99 one by adding 10, so 18.5 gives 28.5. The error
// list starts as an empty array, which failing_report later replaces for one trial.
inline diagnostic::Json sample_trial(const char* stage, int period, int notes, bool passed,
                                     int voices, double p99) {
    return diagnostic::Json{{"stage", stage},
                            {"period_size", period},
                            {"test_notes", notes},
                            {"passed", passed},
                            {"driver_open", true},
                            {"late_callback_gaps", 0},
                            {"render_worst_budget_percent", p99 + 10},
                            {"render_p99_budget_percent", p99},
                            {"peak_synth_voices", voices},
                            {"callback_errors", diagnostic::Json::array()}};
}

inline diagnostic::Json passing_report() {
    diagnostic::Json report = diagnostic::Json::object();
    report["tested_note_capacity"] = 192;
    report["sustained_note_capacity"] = 256;
    report["note_capacity_is_ceiling"] = false;
    report["recommendation"] = {{"period_size", 256}, {"periods", 4}};
    report["system_info"] = {{"cpu_model", "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"},
                             {"physical_cores", 4},
                             {"logical_processors", 8},
                             {"ram_total_bytes", 17058418688LL},
                             {"os", "Windows 11 Home"},
                             {"architecture", "AMD64"}};
    report["context"] = {{"device", "Speakers (Realtek® Audio)"},
                         {"soundfont", "C:\\Program Files\\Orvalis\\runtime\\reference.sf2"}};
    // Voices follow the notes at about four each: 32 notes give 128, 192 give 768, and the
    // confirmation run differs slightly with 770.
    report["trials"] =
        diagnostic::Json::array({sample_trial("buffer", 256, 32, true, 128, 18.5),
                                 sample_trial("polyphony", 256, 192, true, 768, 41.25),
                                 sample_trial("confirmation", 256, 192, true, 770, 43.0)});
    return report;
}

inline diagnostic::Json failing_report() {
    diagnostic::Json report = passing_report();
    report["tested_note_capacity"] = 0;
    // The member stays in the report and holds JSON null, so a reader must handle a null here as
    // well as an object.
    report["recommendation"] = nullptr;
    report["trials"][0]["late_callback_gaps"] = 3;
    report["trials"][1]["render_p99_budget_percent"] = 96.0;
    report["trials"][2]["callback_errors"] =
        diagnostic::Json::array({"fluid_synth_process failed"});
    return report;
}

} // namespace test_support
