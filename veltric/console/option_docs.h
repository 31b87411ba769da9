#pragma once
// The texts made from the table of options (option_table.h): --help, what a usage error
// prints, and, at build time (tools/make_option_docs), the man page and the bash completion.

#include <string>

namespace veltric {

// "veltric: MISTAKE\nTry 'veltric --help' for more information.\n", as GNU programs say it.
std::string usage_error_text(const std::string& mistake);

// What --help prints: every form, the window's first, then the options and the exit statuses.
std::string help_text();

// The man page veltric(1), in man(7) markup, dated `date` (YYYY-MM-DD, the release's).
std::string man_page(const std::string& date);

// The bash completion script for the command veltric: options, output labels for --output,
// history numbers and report files.
std::string bash_completion();

} // namespace veltric
