/*
 * Settles which output a run plays on from one reading of the platform's labels: an asked label
 * has to equal one of them exactly, and without one the first label is taken.
 */
#include "veltric/console/output_choice.h"

#include "platform/audio_outputs.h"
#include "veltric_core/shell_quote.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace veltric {

std::string unknown_output_text(const std::string& label, const std::string& program) {
    return "veltric: no audio output has the label \"" + label + "\"; the labels are listed by " +
           shell_quoted(program) + " --list-outputs\n";
}

std::optional<std::string> chosen_output(const std::optional<std::string>& asked,
                                         const std::string& program) {
    const std::vector<std::string> labels = platform::audio_output_labels();
    if (!asked) {
        // With no outputs this is an empty string, not nullopt, so callers can tell it from a
        // refused label.
        return labels.empty() ? std::string() : labels.front();
    }
    if (std::find(labels.begin(), labels.end(), *asked) == labels.end()) {
        const std::string text = unknown_output_text(*asked, program);
        std::fputs(text.c_str(), stderr);
        return std::nullopt;
    }
    return *asked;
}

} // namespace veltric
