/*
 * Asks the kernel for the running program's path through the /proc/self/exe link and throws when
 * that fails.
 */
#include "platform/executable_path.h"

#include <stdexcept>
#include <system_error>

namespace platform {

std::filesystem::path executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw std::runtime_error("Cannot locate the program: " + ec.message());
    return path;
}

} // namespace platform
