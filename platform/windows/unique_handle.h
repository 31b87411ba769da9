#pragma once
// Ownership of a kernel object handle (file, job): closed when the owner goes.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace platform::win {

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// Holds only valid handles: check for nullptr or INVALID_HANDLE_VALUE before wrapping.
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

} // namespace platform::win
