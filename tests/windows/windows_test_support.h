#pragma once
// Shared by the Windows platform tests.

#include "tests/support/temp_folder.h"

#include <windows.h>

#include <string>

namespace windows_test {

// Wine marks its ntdll with an export of its own.
inline bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A private folder, removed with everything in it afterwards.
struct TempFolder : test_support::TempFolder {
    TempFolder() : test_support::TempFolder("veltric-windows-test") {}
};

} // namespace windows_test
