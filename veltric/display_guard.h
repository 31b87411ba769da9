#pragma once
// Window mode without a display. Qt ends the process with abort() (and a core dump) when its
// platform plugin cannot reach a display; the guard, alive while the QApplication is built,
// turns that into one line on the error stream that points to the console check, and exit
// status 1. Qt's messages during construction are held back so that line stands alone;
// when construction succeeds they go on to the previous handler.

#include <string>

namespace veltric {

class DisplayGuard {
public:
    // `program`: how the user started the program, for the suggested command.
    explicit DisplayGuard(const std::string& program);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// "veltric: no display to open the window on; run the check in this terminal instead: "
// followed by the command.
std::string no_display_line(const std::string& program);

} // namespace veltric
