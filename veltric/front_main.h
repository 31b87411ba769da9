#pragma once
// The entry of every mode but the worker (the window, the console check, the answers to
// --help and --version), in a library of its own beside the executable. The executable opens
// it only for these modes, so that a worker maps none of Qt, curl or TLS and starts sooner.

// The name the executable looks the entry up by.
inline constexpr const char* FRONT_ENTRY = "veltric_front_main";

// The process's own arguments, as main received them; returns the exit status.
extern "C" int veltric_front_main(int argc, char** argv);
