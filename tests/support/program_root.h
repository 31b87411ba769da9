#pragma once
// The program linked into a folder of its own with runtime/ and assets/ beside it, as it is
// installed, and the small test SoundFont as its reference SoundFont: whole runs end in
// seconds, and their temporary folders (tmp()) belong to this test alone.

#include "tests/support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace test_support {

class ProgramRoot {
public:
    explicit ProgramRoot(const std::string& stem) : folder_(stem) {
        namespace fs = std::filesystem;
        const fs::path build = VELTRIC_BUILD_ROOT;
        // The executable and the front library it opens for every mode but the worker.
        for (const char* file : {"veltric", "veltric_front.so"}) {
            std::error_code error;
            fs::create_hard_link(build / file, folder_ / file, error);
            if (error) {
                fs::copy_file(build / file, folder_ / file);
            }
        }
        fs::create_directories(folder_ / "runtime");
        fs::create_directory_symlink(build / "runtime" / "fluidsynth",
                                     folder_ / "runtime" / "fluidsynth");
        fs::create_symlink(VELTRIC_TEST_SOUNDFONT, folder_ / "runtime" / "reference.sf2");
        fs::create_directory_symlink(build / "assets", folder_ / "assets");
        fs::create_directories(tmp());
    }
    std::string program() const { return (folder_ / "veltric").string(); }
    // A reference SoundFont that is no SoundFont: a run starts, and its worker fails at once
    // with an error of its own ("Could not load SoundFont: ...").
    void spoil_soundfont() const {
        namespace fs = std::filesystem;
        fs::remove(folder_ / "runtime" / "reference.sf2");
        std::ofstream(folder_ / "runtime" / "reference.sf2") << "not a SoundFont\n";
    }
    std::filesystem::path tmp() const { return folder_ / "tmp"; }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    TempFolder folder_;
};

} // namespace test_support
