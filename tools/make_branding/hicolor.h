#pragma once
// The desktop icon in the freedesktop "hicolor" theme: one PNG per size, kept below
// assets/branding/hicolor/ and installed to share/icons/hicolor/.

#include <QString>

#include <array>

namespace branding {

// The theme's usual fixed sizes, from menus (16, 22, 24) to launchers and docks (256).
inline constexpr std::array<int, 8> HICOLOR_SIZES{16, 22, 24, 32, 48, 64, 128, 256};

// The icon's name, as the desktop entry's Icon key gives it.
inline constexpr const char* ICON_NAME = "veltric";

// The path of one size below the branding folder, e.g. "hicolor/48x48/apps/veltric.png".
inline QString hicolor_path(int side) {
    return QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(side).arg(QLatin1String(ICON_NAME));
}

// The scalable size, "hicolor/scalable/apps/veltric.svg".
inline QString hicolor_scalable_path() {
    return QStringLiteral("hicolor/scalable/apps/%1.svg").arg(QLatin1String(ICON_NAME));
}

} // namespace branding
