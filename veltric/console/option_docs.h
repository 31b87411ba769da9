#pragma once
// The texts made from the table of options (option_table.h): the usage that follows a usage
// error, --help, and, at build time (tools/make_option_docs), the man page and the bash
// completion.

#include <string>

namespace veltric {

// "usage: veltric --list-outputs\n       veltric --console ...": every form but the window's.
std::string usage_text();

// What --help prints: every form, the window's first, then the options.
std::string help_text();

// The man page veltric(1), in man(7) markup.
std::string man_page();

// The bash completion script for the command veltric: options, output labels for --output,
// history numbers and report files.
std::string bash_completion();

} // namespace veltric
