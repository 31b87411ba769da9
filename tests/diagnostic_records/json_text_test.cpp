/*
 * Holds the text forms of JSON values to exact strings, so that one changed digit, space or escape
 * fails a test. The number helpers are checked first, then the one-line log form and the indented
 * form that build on such numbers. Most tests run a table of inputs with their expected text. The
 * later ones go full circle: a written log line is parsed again, and in the last test also passes
 * through the log reader into a trial record, to show that what is written can be read back.
 */
#include "diagnostic_core/progress_log.h"
#include "diagnostic_records/json_text.h"
#include "diagnostic_records/log_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using diagnostic::format_double;
using diagnostic::format_fixed;
using diagnostic::Json;
using diagnostic::round_to;
using diagnostic::to_log_json;
using diagnostic::to_pretty_json;

// Plain notation holds from 0.0001 up to below 1e16, and an exponent of at least two digits is
// used outside that range: 1e-4 gives 0.0001 but 1e-5 gives 1e-05. A whole number keeps its .0, so
// it reads back as a double and not as an integer.
TEST(JsonText, DoublesUseTheShortestFormThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {0.25, "0.25"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.2345e17, "1.2345e+17"},
        {-2.5e-5, "-2.5e-05"},
        {1e100, "1e+100"},
        {5.8, "5.8"},
        {1766000000.123456, "1766000000.123456"},
        {123456789012345.6, "123456789012345.6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_double(c.value), c.text) << c.text;
        // Reading back proves that no digit was lost. It cannot tell -0.0 from 0.0, which compare
        // equal, so the sign of zero rests on the text comparison above.
        EXPECT_EQ(std::stod(format_double(c.value)), c.value) << c.text;
    }
}

// Only a value that lies exactly between two results is a tie: 0.125 is stored exactly and goes to
// the even 0.12, and 0.375 to 0.38. The double for 2.675 is slightly below that decimal, so it is
// no tie and gives 2.67; scaling by 100 before rounding could turn it into one.
TEST(JsonText, RoundingIsHalfToEvenOnTheExactValue) {
    const struct {
        double value;
        int decimals;
        double rounded;
        const char* fixed;
    } cases[] = {
        {0.125, 2, 0.12, "0.12"},    {0.375, 2, 0.38, "0.38"}, {2.675, 2, 2.67, "2.67"},
        {15.25, 1, 15.2, "15.2"},    {15.35, 1, 15.3, "15.3"}, {5.80499, 2, 5.8, "5.80"},
        {-0.125, 2, -0.12, "-0.12"}, {12.5, 0, 12.0, "12"},    {13.5, 0, 14.0, "14"},
        {1e300, 2, 1e300, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_to(c.value, c.decimals), c.rounded) << c.value;
        // The 1e300 row has no fixed text, which would run to 301 digits; for it only the
        // unchanged value is checked.
        if (c.fixed) {
            EXPECT_EQ(format_fixed(c.value, c.decimals), c.fixed) << c.value;
        }
    }
    // Dividing by 2^30 gives exactly 16 here, and the .0 must stay. The next quotient is about
    // 15.787, which rounds up to 15.8.
    EXPECT_EQ(format_fixed(17179869184.0 / 1073741824.0, 1), "16.0");
    EXPECT_EQ(format_fixed(16951005184.0 / 1073741824.0, 1), "15.8");
}

TEST(JsonText, LogFormEscapesEverythingBeyondAscii) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain / solidus", R"("plain / solidus")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"Realtek\xC2\xAE \xE2\x80\xA6", R"("Realtek\u00ae \u2026")"},
        {"\xF0\x9F\x8E\xB9", R"("\ud83c\udfb9")"}, // U+1F3B9 musical keyboard
        {"bad\xFF"
         "byte",
         R"("bad\ufffdbyte")"}, // invalid UTF-8 never stops the encoder
        {"cut\xE2\x80", R"("cut\ufffd\ufffd")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_log_json(Json(c.in)), c.out) << c.out;
}

// Members come out in the order they were added, z before a, with one space after each colon and
// comma. The integer 1 and the double 2.0 stay distinct in the text.
TEST(JsonText, LogFormKeepsMemberOrderAndSeparators) {
    Json record = Json::object();
    record["kind"] = "trial";
    record["z"] = 1;
    record["a"] = Json::array({1, 2.0, true, nullptr});
    record["nested"] = {{"b", Json::object()}, {"a", Json::array()}};
    record["big"] = 17179869184LL;
    // The largest unsigned 64-bit value: passing through a signed integer would turn it into -1,
    // and passing through a double would lose its last digits.
    record["u"] = std::uint64_t{18446744073709551615ULL};
    EXPECT_EQ(to_log_json(record), R"({"kind": "trial", "z": 1, "a": [1, 2.0, true, null], )"
                                   R"("nested": {"b": {}, "a": []}, "big": 17179869184, )"
                                   R"("u": 18446744073709551615})");
}

// Each level indents by two spaces, empty arrays and objects stay closed on one line, and no line
// end follows the last brace. Unlike in the log form, the bytes of the ® sign are kept as they
// are.
TEST(JsonText, PrettyFormIndentsAndKeepsNonAscii) {
    Json report = Json::object();
    report["device"] = "Speakers (Realtek\xC2\xAE Audio)";
    report["path"] = "C:\\sf\\ref.sf2";
    report["trials"] = Json::array();
    report["profile"] = Json::object();
    report["list"] = Json::array({1, Json{{"x", 1e-05}}});
    report["ok"] = false;
    EXPECT_EQ(to_pretty_json(report), "{\n"
                                      "  \"device\": \"Speakers (Realtek\xC2\xAE Audio)\",\n"
                                      "  \"path\": \"C:\\\\sf\\\\ref.sf2\",\n"
                                      "  \"trials\": [],\n"
                                      "  \"profile\": {},\n"
                                      "  \"list\": [\n"
                                      "    1,\n"
                                      "    {\n"
                                      "      \"x\": 1e-05\n"
                                      "    }\n"
                                      "  ],\n"
                                      "  \"ok\": false\n"
                                      "}");
    EXPECT_EQ(to_pretty_json(Json::object()), "{}");
}

TEST(JsonText, LogLineReadsBackAsTheSameValue) {
    Json record = Json::object();
    record["text"] = "\"quoted\" \\ back \xF0\x9F\x8E\xB9 \xC2\xAE\n";
    // This sum is 0.30000000000000004 and not 0.3, so a writer that drops digits fails the
    // comparison below.
    record["value"] = 0.1 + 0.2;
    record["tiny"] = 1.5e-300;
    const Json back = Json::parse(to_log_json(record));
    EXPECT_EQ(back, record);
}

// JSON has no number for NaN or the infinities: a log line spelled with one would not parse,
// and the log reader would skip it (a result line so lost shows the run as unfinished). The
// writer puts null there, which every record reads as that member's fallback.
TEST(JsonText, NonFiniteNumbersAreWrittenAsNull) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        // The table is built anew for each value because the documents contain it. The three
        // places cover a bare value, an object member and an array element, each in both text
        // forms.
        const struct {
            const char* where;
            Json document;
            const char* log;
            const char* pretty;
        } cases[] = {
            {"top level", Json(value), "null", "null"},
            {"in an object", Json{{"kind", "trial"}, {"p99", value}, {"n", 1}},
             R"({"kind": "trial", "p99": null, "n": 1})",
             "{\n  \"kind\": \"trial\",\n  \"p99\": null,\n  \"n\": 1\n}"},
            {"in an array", Json::array({1.5, value, 2}), "[1.5, null, 2]",
             "[\n  1.5,\n  null,\n  2\n]"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.where) + ", " + std::to_string(value));
            EXPECT_EQ(to_log_json(c.document), c.log);
            EXPECT_EQ(to_pretty_json(c.document), c.pretty);
        }

        // A trial line carrying one is still read, and only that member falls back.
        diagnostic::TrialRecord trial;
        trial.test_notes = 64;
        trial.passed = true;
        trial.render_p99_budget_percent = value;
        trial.estimated_queue_ms = value;
        std::vector<Json> records;
        const std::string line = diagnostic::encode_record_line(diagnostic::make_record(
            diagnostic::KIND_TRIAL, {{diagnostic::TRIAL_MEMBER, trial.to_json()}}));
        // The whole line must be consumed, its line end included. The record count is checked
        // separately, because a reader can move past a line and still return nothing for it.
        EXPECT_EQ(diagnostic::read_log_lines(line, records), line.size());
        ASSERT_EQ(records.size(), 1u) << line;
        const auto back = diagnostic::TrialRecord::from_json(records[0][diagnostic::TRIAL_MEMBER]);
        EXPECT_EQ(back.test_notes, 64);
        EXPECT_TRUE(back.passed);
        // The fallback depends on the member: an optional one becomes empty, while the plain
        // number below becomes 0.0.
        EXPECT_FALSE(back.render_p99_budget_percent.has_value());
        EXPECT_EQ(back.estimated_queue_ms, 0.0);
    }
}
