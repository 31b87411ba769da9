#pragma once
// The live status line of a console run. On a terminal one line is redrawn in place (also
// once a second, so the elapsed time moves); into a file or a pipe one line is written per
// trial, so a log of the run stays readable.

#include "platform/clock.h"
#include "veltric_core/check_status_text.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace veltric {

// Writes `text` to standard output at once, so that it comes before the next status line.
void print_now(const std::string& text);

// `text` cut to `columns` characters (UTF-8 code points), ending in "…" when cut.
std::string fit_to_columns(const std::string& text, int columns);

class StatusLine {
public:
    // `columns`: the terminal's width, when `terminal` and known. The run's time starts now.
    StatusLine(std::FILE* stream, bool terminal, std::optional<int> columns,
               std::function<double()> clock = platform::monotonic_seconds);

    bool terminal() const { return terminal_; }

    // A "progress" record's plain-language text.
    void progress(const std::string& text);
    // A "trial" record.
    void trial();
    // The elapsed time has moved on (terminal only).
    void tick();
    // Ends the redrawn line, so that what follows starts on a line of its own.
    void end();

private:
    std::string current() const;
    void draw();

    std::FILE* stream_;
    bool terminal_;
    std::optional<int> columns_;
    std::function<double()> clock_;
    double started_;
    std::string progress_ = GETTING_READY;
    int trials_ = 0;
    bool drawn_ = false;
};

} // namespace veltric
