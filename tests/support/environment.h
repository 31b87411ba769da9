#pragma once
// The test's own environment with a few variables changed, as "NAME=value" entries for
// execve: tests start the real program the way a user's shell would, plus their changes.

#include <unistd.h> // environ

#include <map>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string>
environment_with(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        env[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        env[name] = value;
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

} // namespace test_support
