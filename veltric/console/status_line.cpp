#include "veltric/console/status_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace veltric {

namespace {

bool starts_code_point(unsigned char byte) {
    return (byte & 0xC0) != 0x80;
}

} // namespace

void print_now(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string fit_to_columns(const std::string& text, int columns) {
    // Byte offsets of the code points' first bytes.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (starts_code_point(static_cast<unsigned char>(text[i]))) {
            starts.push_back(i);
        }
    }
    if (columns < 1 || starts.size() <= static_cast<std::size_t>(columns)) {
        return text;
    }
    // The first columns - 1 code points and the ellipsis.
    return text.substr(0, starts[static_cast<std::size_t>(columns) - 1]) + "\u2026";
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
