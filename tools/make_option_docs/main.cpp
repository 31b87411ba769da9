// Writes the man page and the bash completion that the program's table of options makes, so
// that neither can disagree with --help:
//
//   make_option_docs MAN_PAGE COMPLETION

#include "veltric/console/option_docs.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool write(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_option_docs: could not write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_option_docs MAN_PAGE COMPLETION\n", stderr);
        return 2;
    }
    return write(argv[1], veltric::man_page()) && write(argv[2], veltric::bash_completion()) ? 0
                                                                                             : 1;
}
