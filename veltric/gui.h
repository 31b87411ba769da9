#pragma once

namespace veltric {

// Window mode: runs the Qt application and returns its event loop's exit code.
int gui(int argc, char** argv);

} // namespace veltric
