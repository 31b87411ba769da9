/*
 * Turns errno values into text or exceptions, copying strerror's message out of its reusable
 * buffer.
 */
#include "base/errno_error.h"

#include <cstring>
#include <stdexcept>

namespace base {

std::string errno_text(int code) {
    return std::strerror(code);
}

void throw_errno(const std::string& what, int code) {
    throw std::runtime_error(what + ": " + errno_text(code));
}

} // namespace base
