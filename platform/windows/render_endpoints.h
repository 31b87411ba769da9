#pragma once
// The render endpoints of the audio device registry, as output labels. The key is a
// parameter so tests can build a list of their own below a key they own.

#include <windows.h>

#include <string>
#include <vector>

namespace platform::win {

// Where Windows lists its audio render endpoints, below HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* RENDER_ENDPOINTS =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";

// Labels of the active endpoints below `root`\`path`, distinct and non-empty, in registry
// order. The first registry failure ends the enumeration with the labels found so far.
std::vector<std::string> render_endpoint_labels(HKEY root, const std::wstring& path);

} // namespace platform::win
