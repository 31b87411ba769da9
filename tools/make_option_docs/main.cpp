// Writes the man page and the bash completion that the program's table of options makes, so
// that neither can disagree with --help:
//
//   make_option_docs MAN_PAGE COMPLETION DATE
//
// DATE (YYYY-MM-DD) dates the man page: the release's, from the changelog, so that two builds
// give the same page.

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
    if (argc != 4) {
        std::fputs("usage: make_option_docs MAN_PAGE COMPLETION DATE\n", stderr);
        return 2;
    }
    return write(argv[1], veltric::man_page(argv[3])) && write(argv[2], veltric::bash_completion())
               ? 0
               : 1;
}
