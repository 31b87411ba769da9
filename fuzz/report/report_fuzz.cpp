// A saved report file: its typed reading (from_json, then written again), the plain verdict,
// the technical text and the visual's finish. The typed reading is tolerant, so what it
// writes must read back to the very same record.

#include "diagnostic_records/records.h"
#include "fuzz/fuzz_support.h"
#include "veltric_core/wording.h"
#include "veltric_visual/calibration_visual.h"

#include <QApplication>

#include <new>
#include <utility>

using namespace veltric_fuzz;
using diagnostic::Json;

namespace {

// QApplication keeps a reference to its argument count for its whole life.
int application_argc = 1;
char application_name[] = "fuzz_report";
char* application_argv[] = {application_name, nullptr};
// libFuzzer ends the process with exit(), after Qt's own globals are gone: an application
// destroyed then crashes, so it lives in storage that is never destroyed.
alignas(QApplication) unsigned char application_storage[sizeof(QApplication)];

// Both wordings of the visual, made once: begin() resets everything a run shows.
struct Visuals {
    veltric::CalibrationVisual technical{nullptr, false};
    veltric::CalibrationVisual plain{nullptr, true};
};
alignas(Visuals) unsigned char visuals_storage[sizeof(Visuals)];
Visuals* visuals = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The visual is a widget: it needs an application, and no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::new (application_storage) QApplication(application_argc, application_argv);
    visuals = ::new (visuals_storage) Visuals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json document = Json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) {
        return 0;
    }
    // A "result" record of the log carries the report in its "report" member.
    if (document.is_object() && document.value("kind", Json()) == "result" &&
        document.contains("report")) {
        document = Json(document["report"]);
    }

    // The window's reading of the file: the verdict and the visual take the typed report, the
    // technical text the document as it is.
    const diagnostic::CalibrationReport report = diagnostic::CalibrationReport::from_json(document);
    const Json typed = report.to_json();
    require(diagnostic::CalibrationReport::from_json(typed).to_json() == typed,
            "a typed report reads back as itself");
    require(diagnostic::to_log_json(typed) ==
                diagnostic::to_log_json(Json::parse(diagnostic::to_log_json(typed))),
            "a typed report's compact text reads back as itself");
    const auto [title, body] = veltric::plain_report(report);
    require(!title.empty(), "a verdict has a title");
    require(veltric::plain_report(diagnostic::CalibrationReport::from_json(typed)) ==
                std::pair(title, body),
            "the typed report written again gives the same verdict");
    (void)veltric::report_passed(report);
    for (const Json& record : {document, typed}) {
        (void)veltric::technical_report(record, diagnostic::SystemInfo::from_json(record), title);
        (void)veltric::plain_progress(diagnostic::ProgressRecord::from_json(record));
    }

    for (veltric::CalibrationVisual* visual : {&visuals->technical, &visuals->plain}) {
        visual->begin();
        visual->trial(diagnostic::TrialRecord::from_json(document));
        visual->finish(report);
        const veltric::VisualTexts texts = visual->display_texts();
        require(!texts.title.isEmpty() && !texts.caption.isEmpty(), "the visual has its words");
    }
    return 0;
}
