#pragma once
// C library (errno) errors as text, the counterpart of platform/windows/windows_error.h.

#include <string>

namespace base {

// The C library's message for the errno value `code` ("No such file or directory").
std::string errno_text(int code);

// Throws std::runtime_error "<what>: <message>". Callers take errno right after the failing
// call and pass it here, before any other call can change it.
[[noreturn]] void throw_errno(const std::string& what, int code);

} // namespace base
