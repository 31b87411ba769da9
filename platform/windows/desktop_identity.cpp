#include "platform/desktop_identity.h"

namespace platform {

// No desktop entry or icon theme: the window and the taskbar show the ICO's sizes.
const DesktopIdentity& desktop_identity() {
    static constexpr DesktopIdentity IDENTITY{"", "", "Orvalis.ico"};
    return IDENTITY;
}

} // namespace platform
