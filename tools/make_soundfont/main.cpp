// Generates the reference SoundFont of the calibration.

#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return soundfont::run_make_soundfont(args, std::cout, std::cerr);
}
