// The status line's text and its cut to a narrow terminal, which must never split a UTF-8
// character (the progress texts end in "…").

#include "veltric/console/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StatusLine, CountsTrialsAndMinutes) {
    EXPECT_EQ(
        veltric::status_text("Holding 64 notes together\u2026", 1, 65.4),
        "Holding 64 notes together\u2026 \u00b7 1 trial done \u00b7 1:05 of about 2\u20133 min");
    EXPECT_EQ(veltric::status_text("Checking", 0, 0.2),
              "Checking \u00b7 0 trials done \u00b7 0:00 of about 2\u20133 min");
    EXPECT_EQ(veltric::status_text("Checking", 14, 601.0),
              "Checking \u00b7 14 trials done \u00b7 10:01 of about 2\u20133 min");
}

TEST(StatusLine, FitsTheTerminalWidthByCharacters) {
    struct Case {
        std::string text;
        int columns;
        std::string fitted;
    };
    const std::vector<Case> cases = {
        {"abcd", 4, "abcd"},                             // exactly fits
        {"abcdef", 4, "abc\u2026"},                      // cut, ellipsis takes the last column
        {"ab\u2026\u00b7", 4, "ab\u2026\u00b7"},         // four characters, seven bytes
        {"a\u00b7b\u00b7c", 3, "a\u00b7\u2026"},         // cut after a two-byte character
        {"\u2013\u2013\u2013\u2013", 2, "\u2013\u2026"}, // three-byte characters only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(veltric::fit_to_columns(c.text, c.columns), c.fitted) << c.text;
    }
}

} // namespace
