#pragma once
// Whether the program runs in a desktop session, where a command of the terminal may open a
// window of its own.

namespace platform {

// True when a window can be shown: on Linux an X11 or Wayland display is named in the
// environment; on Windows there always is a desktop.
bool has_desktop_session();

} // namespace platform
