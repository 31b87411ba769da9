/*
 * Answers yes unconditionally, without asking the system.
 */
#include "platform/display_session.h"

namespace platform {

bool has_desktop_session() {
    return true;
}

} // namespace platform
