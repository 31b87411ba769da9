// The delay's member of a check's report, after the headroom: absent in older reports and kept
// absent, null with the reason, or the figures; and the report of `--latency` alone.

#include "diagnostic_records/latency_records.h"
#include "diagnostic_records/records.h"
#include "tests/support/calibration_rules_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using diagnostic::CalibrationReport;
using diagnostic::Json;

// The figures case puts this whole object through the report and back. The JACK case further down
// copies it and sets two members to null.
const Json FIGURES = Json::parse(R"({"buffer": 256, "periods": 2, "median_ms": 9.03,
    "min_ms": 5.66, "max_ms": 12.28, "ours_ms": 2.62, "server_ms": 5.7,
    "device_reported_ms": 0.41, "through": "monitor", "notes": 20})");

// Each case builds a document, reads it into the typed report and writes it again; the result must
// equal the input, so an absent member may not come back as null, nor a null one vanish.
TEST(LatencyRecords, TheMemberIsAbsentNullWithItsReasonOrTheFiguresAfterTheHeadroom) {
    struct Case {
        const char* name;
        // Empty means that the member is not written at all; a Json holding null means that it is
        // written as null.
        std::optional<Json> member;
        std::optional<Json> reason;
    };
    for (const Case& c : {Case{"absent", {}, {}},
                          Case{"null with its reason", Json(nullptr),
                               Json("a note did not reach the sound server's output within 1 s")},
                          Case{"figures", FIGURES, {}}}) {
        SCOPED_TRACE(c.name);
        Json document = CalibrationReport{}.to_json();
        // The headroom is set before the delay's members are added, so that they follow it. It
        // must be present in every case, because the order check below searches for it.
        document[diagnostic::HEADROOM_MEMBER] = nullptr;
        if (c.member) {
            document[diagnostic::LATENCY_MEMBER] = *c.member;
        }
        if (c.reason) {
            document[diagnostic::LATENCY_REASON_MEMBER] = *c.reason;
        }
        const CalibrationReport typed = CalibrationReport::from_json(document);
        EXPECT_EQ(typed.to_json(), document);
        EXPECT_EQ(typed.latency.has_value(), c.member.has_value());
        // The field is an optional inside an optional: the outer one tells whether the member was
        // there, the inner one whether it held figures. For a null member the outer is set and the
        // inner empty, so the line above expects true and this one false.
        EXPECT_EQ(typed.latency && *typed.latency, c.member && !c.member->is_null());
        const std::vector<std::string> keys = test_support::keys_of(typed.to_json());
        const auto headroom = std::find(keys.begin(), keys.end(), diagnostic::HEADROOM_MEMBER);
        // Must stop the test here, since the position after the headroom is read next and would be
        // invalid if the search had found nothing.
        ASSERT_NE(headroom, keys.end());
        if (c.member) {
            EXPECT_EQ(*(headroom + 1), diagnostic::LATENCY_MEMBER);
        }
    }
    const auto read = diagnostic::LatencyRecord::from_json(FIGURES);
    EXPECT_EQ(read.periods, 2);
    EXPECT_EQ(read.device_reported_ms, 0.41);
    EXPECT_EQ(read.through, diagnostic::THROUGH_MONITOR);
    // Through JACK the server keeps its own periods and the device's delay is in its figure.
    Json jack = FIGURES;
    jack["periods"] = nullptr;
    jack["device_reported_ms"] = nullptr;
    const auto through_jack = diagnostic::LatencyRecord::from_json(jack);
    EXPECT_FALSE(through_jack.periods);
    EXPECT_FALSE(through_jack.device_reported_ms);
    // Both empty fields must be written as null again and not left out.
    EXPECT_EQ(through_jack.to_json(), jack);
}

// The kind must be recognisable in both directions: this report counts as a latency document even
// without figures, and a default check's report does not.
TEST(LatencyRecords, TheReportAloneTellsItsKindAndKeepsNullWithTheReason) {
    diagnostic::LatencyReport report;
    report.output = "Veltric Silent Output";
    report.latency_not_measured = "the sound server would not let Veltric listen to its output";
    const Json written = report.to_json();
    EXPECT_TRUE(diagnostic::is_latency_document(written));
    // The test set no figures, yet the member is present as null, with the reason beside it.
    EXPECT_TRUE(written.at(diagnostic::LATENCY_MEMBER).is_null());
    const auto read = diagnostic::LatencyReport::from_json(written);
    EXPECT_FALSE(read.latency);
    EXPECT_EQ(read.latency_not_measured, report.latency_not_measured);
    EXPECT_FALSE(diagnostic::is_latency_document(CalibrationReport{}.to_json()));
}

} // namespace
