#include "platform/desktop_identity.h"

namespace platform {

// The desktop entry veltric.desktop and the hicolor icon "veltric" come with the package; the
// logo's PNG stands in where the theme lacks it (a build tree, another prefix).
const DesktopIdentity& desktop_identity() {
    static constexpr DesktopIdentity IDENTITY{"veltric", "veltric", "Orvalis_icon.png"};
    return IDENTITY;
}

} // namespace platform
