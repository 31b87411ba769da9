// The output label rule: description and interface name from the sound server, split from
// one input at its first NUL byte.

#include "base/trim.h"
#include "fuzz/fuzz_support.h"
#include "platform/output_label.h"

using namespace veltric_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = text_of(data, size);
    // Without a NUL, split is npos: substr(0, npos) takes the whole input as the description and
    // the interface name is empty. Only the first NUL separates, so later ones stay inside the
    // interface name.
    const auto split = input.find('\0');
    const std::string description(input.substr(0, split));
    const std::string interface_name(split == std::string_view::npos ? std::string_view()
                                                                     : input.substr(split + 1));

    const std::string label = platform::output_label(description, interface_name);
    const std::string trimmed_description = base::trim_white(description);
    const std::string trimmed_interface = base::trim_white(interface_name);
    require(base::trim_white(trimmed_description) == trimmed_description,
            "trimming twice changes nothing");
    // The expected label is worked out again from the trimmed parts: "Speakers" with "Card" must
    // give "Speakers (Card)", while "Speakers (USB)" with "Card" must stay as it is.
    if (trimmed_description.find('(') != std::string::npos || trimmed_interface.empty()) {
        require(label == trimmed_description, "description alone");
    } else {
        require(label == trimmed_description + " (" + trimmed_interface + ")",
                "description (interface)");
    }

    std::vector<std::string> labels;
    // An empty label is refused both times and leaves the list empty; any other goes in once, and
    // its second append returns false.
    const bool first = platform::append_distinct_label(labels, label);
    require(first == !label.empty(), "a label that is not empty is appended");
    require(!platform::append_distinct_label(labels, label), "a label is listed once");
    require(labels.size() == (label.empty() ? 0u : 1u), "nothing else appended");
    return 0;
}
