#pragma once
// The label rule of the audio output list, shared by every platform's enumeration.

#include <string>
#include <vector>

namespace platform {

// Both parts trimmed; "description (interface)" when the description holds no "(" and the
// interface name is not empty, otherwise the description alone (which may be empty).
std::string output_label(const std::string& description, const std::string& interface_name);

// Appends `label` unless it is empty or already listed (the first occurrence keeps its
// place). True when appended.
bool append_distinct_label(std::vector<std::string>& labels, const std::string& label);

} // namespace platform
