/*
 * Builds the label of an audio output and collects such labels without empty or repeated ones.
 */
#include "platform/output_label.h"

#include "base/trim.h"

#include <algorithm>

namespace platform {

std::string output_label(const std::string& description, const std::string& interface_name) {
    std::string label = base::trim_white(description);
    const std::string device = base::trim_white(interface_name);
    // "Speakers" with "USB Audio" gives "Speakers (USB Audio)"; a description that already reads
    // so is kept as it is.
    if (label.find('(') == std::string::npos && !device.empty()) {
        label += " (" + device + ")";
    }
    return label;
}

bool append_distinct_label(std::vector<std::string>& labels, const std::string& label) {
    if (label.empty() || std::find(labels.begin(), labels.end(), label) != labels.end()) {
        return false;
    }
    labels.push_back(label);
    return true;
}

} // namespace platform
