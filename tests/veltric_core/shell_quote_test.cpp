// Commands the terminal suggests must survive being pasted into a shell: every file name
// comes back as one word with its characters intact.

#include "veltric_core/shell_quote.h"

#include <gtest/gtest.h>

TEST(ShellQuote, QuotesOnlyWhatAShellWouldReadOtherwise) {
    const struct {
        const char* text;
        const char* word;
    } cases[] = {
        {"/home/ana/.local/state/veltric/last-report.json",
         "/home/ana/.local/state/veltric/last-report.json"},
        {"build/veltric", "build/veltric"},
        {"", "''"},
        {"/tmp/my report.json", "'/tmp/my report.json'"},
        {"it's.json", "'it'\\''s.json'"},
        {"$HOME/r.json", "'$HOME/r.json'"},
        {"a;rm -rf b", "'a;rm -rf b'"},
        {"*.json", "'*.json'"},
        {"~/r.json", "'~/r.json'"},
        {"r\u00e9sum\u00e9.json", "'r\u00e9sum\u00e9.json'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(veltric::shell_quoted(c.text), c.word) << c.text;
    }
}
