#pragma once
// The real executable, run through the shared child-program runner as a user runs it from a
// terminal script, and the folders of the console tests.

#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/leftovers.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace console_test {

namespace fs = std::filesystem;
using test_support::ChildProgram;
using test_support::Finished;
using test_support::leftover_run_dirs;
using test_support::processes_mentioning;
using test_support::read_file;
using test_support::write_file;

inline const std::string PROGRAM = VELTRIC_BUILD_ROOT "/veltric";

// The program's command line with these arguments.
inline std::vector<std::string> veltric_with(const std::vector<std::string>& args) {
    std::vector<std::string> argv{PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

inline Finished run_veltric(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& changes = {}) {
    return test_support::run_program(veltric_with(args), changes);
}

// A fresh, empty folder for one test, inside one private folder of this test program, so
// runs of other users and build trees never meet on a fixed name.
inline fs::path fresh_dir(const std::string& name) {
    static const test_support::TempFolder tests("veltric-console");
    const fs::path dir = tests / ("console_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace console_test
