#pragma once
// The audio output a console run (the check, the series, the soak) plays on.

#include <optional>
#include <string>

namespace veltric {

// The refusal of an --output label that no output has, with the command that lists them:
// "veltric: no audio output has the label "X"; the labels are listed by veltric --list-outputs".
std::string unknown_output_text(const std::string& label, const std::string& program);

// `asked` (--output) when an output has that label, else the first output ("" when there is
// none, which the start refusal tells). Nothing, after unknown_output_text on the error
// stream, when no output has the asked label: checked before anything starts, rather than
// failing in the worker with the driver's words.
std::optional<std::string> chosen_output(const std::optional<std::string>& asked,
                                         const std::string& program);

} // namespace veltric
