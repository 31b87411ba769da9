#include "platform/dynamic_library.h"

#include "platform/windows/windows_error.h"

#include <windows.h>

namespace platform {

std::shared_ptr<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path) {
    // Both calls need a full path; the caller's relative one is taken against the current
    // directory.
    const std::filesystem::path full = std::filesystem::absolute(path);
    // The library's own directory joins the process's list of directories searched for
    // dependencies, and stays in it: the library may load more of its neighbours later.
    if (AddDllDirectory(full.parent_path().c_str()) == nullptr) {
        win::throw_error("Cannot add the directory of " + full.string(), GetLastError());
    }
    HMODULE module = LoadLibraryExW(
        full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    if (module == nullptr) {
        win::throw_error("Cannot load " + full.string(), GetLastError());
    }
    return std::make_shared<DynamicLibrary>(Key{}, path, module);
}

DynamicLibrary::Symbol DynamicLibrary::symbol(const char* name) const {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
    return reinterpret_cast<Symbol>(reinterpret_cast<void*>(address));
}

} // namespace platform
