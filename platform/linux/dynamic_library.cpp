#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace platform {

std::shared_ptr<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path) {
    // The dynamic linker has no per-process list of added directories: a library's own
    // dependencies come from its RUNPATH and the default places, so there is nothing to add.
    // RTLD_NOW makes unresolved symbols fail here, with the loader's message, rather than in
    // the middle of a later call.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        throw std::runtime_error(
            message != nullptr ? message : "cannot open shared library " + path.string());
    }
    return std::make_shared<DynamicLibrary>(Key{}, path, handle);
}

DynamicLibrary::Symbol DynamicLibrary::symbol(const char* name) const {
    void* address = dlsym(handle_, name);
    // POSIX guarantees that a function's address survives the trip through void*.
    return reinterpret_cast<Symbol>(address);
}

} // namespace platform
