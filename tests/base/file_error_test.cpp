// Whole-file reads and C library error text.

#include "base/errno_error.h"
#include "base/text_file.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

TEST(ReadFile, GivesTheExactBytesOrNothing) {
    const test_support::TempFolder folder("veltric-base-file");
    // The explicit length keeps what follows the NUL: 4 letters, CR, LF, NUL, 6 letters and 0xFF
    // make 14 bytes. CR LF would expose a text-mode read, the long tail a read that stops early.
    const std::string bytes = std::string("line\r\n\0binary\xFF", 14) + std::string(100000, 'x');
    test_support::write_file(folder / "data", bytes);
    test_support::write_file(folder / "empty", "");

    EXPECT_EQ(base::read_file(folder / "data"), bytes);
    // An empty file is a present but empty string; only a failed read is absent.
    EXPECT_EQ(base::read_file(folder / "empty"), std::string());
    EXPECT_EQ(base::read_file(folder / "missing"), std::nullopt);
    EXPECT_EQ(base::read_file(folder.path()), std::nullopt) << "a folder is not a file";
}

TEST(ErrnoError, TheMessageFollowsWhatFailed) {
    EXPECT_EQ(base::errno_text(ENOENT), std::strerror(ENOENT));
    try {
        base::throw_errno("Cannot open 'x'", EACCES);
        // Without this line a throw_errno that simply returned would pass unnoticed.
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open 'x': " + std::string(std::strerror(EACCES)));
    }
}

} // namespace
