#pragma once
// The program's windows are plain QWidgets, which Qt presents to screen readers as a
// "client" area (AT-SPI: filler). This gives every such top-level widget the role of a window
// (AT-SPI: frame), as a QMainWindow or a QDialog has.

namespace veltric {

// Installs the accessibility factory once per process; later calls do nothing. Main thread.
void give_windows_their_role();

} // namespace veltric
