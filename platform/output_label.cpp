#include "platform/output_label.h"

#include <algorithm>

namespace platform {

std::string trim_white(std::string_view text) {
    constexpr std::string_view white = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(white);
    return std::string(text.substr(first, last - first + 1));
}

std::string output_label(const std::string& description, const std::string& interface_name) {
    std::string label = trim_white(description);
    const std::string device = trim_white(interface_name);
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
