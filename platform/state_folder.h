#pragma once

#include <filesystem>

namespace platform {

// The folder where this user's programs keep state between runs (a last result, not a
// setting): $XDG_STATE_HOME, else ~/.local/state on Linux; %LOCALAPPDATA% on Windows. Empty
// when the system names none. The folder may not exist yet.
std::filesystem::path user_state_folder();

} // namespace platform
