#pragma once

#include <filesystem>

namespace platform {

// The folder where this user's programs keep state between runs (a last result, not a
// setting): $XDG_STATE_HOME, else ~/.local/state on Linux; %LOCALAPPDATA% on Windows. Empty
// when the system names none. The folder may not exist yet.
std::filesystem::path user_state_folder();

// The folder for this user's data that can always be made again (a generated SoundFont):
// $XDG_CACHE_HOME, else ~/.cache on Linux; %LOCALAPPDATA% on Windows. Empty when the system
// names none. The folder may not exist yet.
std::filesystem::path user_cache_folder();

} // namespace platform
