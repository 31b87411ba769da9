#include "veltric/console/status_line.h"

#include "base/number_text.h"
#include "base/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace veltric {

void print_now(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string fit_to_columns(const std::string& text, int columns) {
    if (columns < 1 || base::code_point_count(text) <= static_cast<std::size_t>(columns)) {
        return text;
    }
    // The first columns - 1 code points and the ellipsis.
    return std::string(base::code_point_prefix(text, static_cast<std::size_t>(columns) - 1)) +
           "\u2026";
}

StatusLine::StatusLine(std::FILE* stream, bool terminal, std::optional<int> columns,
                       std::function<double()> clock)
    : stream_(stream), terminal_(terminal), columns_(columns), clock_(std::move(clock)),
      started_(clock_()) {}

std::string StatusLine::current() const {
    return status_text(progress_, trials_, clock_() - started_);
}

void StatusLine::draw() {
    std::string line = current();
    // One column less than the width: a line that fills it would wrap on some terminals, and
    // a wrapped line can no longer be redrawn in place.
    if (columns_ && *columns_ > 1) {
        line = fit_to_columns(line, *columns_ - 1);
    }
    // Back to the line's start, the new text, then clear what a longer text left behind.
    std::fprintf(stream_, "\r%s\x1b[K", line.c_str());
    std::fflush(stream_);
    drawn_ = true;
}

void StatusLine::progress(const std::string& text) {
    progress_ = text;
    if (terminal_) {
        draw();
    }
}

void StatusLine::trial() {
    ++trials_;
    if (terminal_) {
        draw();
    } else {
        std::fprintf(stream_, "%s\n", current().c_str());
        std::fflush(stream_);
    }
}

void StatusLine::tick() {
    if (terminal_) {
        draw();
    }
}

void StatusLine::end() {
    if (drawn_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        drawn_ = false;
    }
}

} // namespace veltric
