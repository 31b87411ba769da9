#pragma once
// How the desktop knows the window: the desktop entry it belongs to and where its icon comes
// from. Linux desktops take both from the installed desktop entry and the icon theme; Windows
// has neither and shows the icon file beside the program.

namespace platform {

struct DesktopIdentity {
    const char* desktop_file_name; // the desktop entry's id without ".desktop"; "" for none
    const char* theme_icon;        // the icon theme's name for it; "" where there is no theme
    const char* icon_file;         // below ROOT/assets/branding: the icon without a theme
};

const DesktopIdentity& desktop_identity();

} // namespace platform
