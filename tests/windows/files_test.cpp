// Files and libraries through the real system calls: metadata, appending beside a reader,
// and the loader's search for a library's dependencies.

#include "platform/dynamic_library.h"
#include "platform/executable_path.h"
#include "platform/file_append.h"
#include "platform/system_facts.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using windows_test::contains;

// Creates or replaces a file with exactly these bytes. Binary mode prevents newline translation,
// and the temporary stream closes at the end of the statement, so callers can open the file at
// once.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `action` and returns the message of the runtime_error it throws. If nothing is thrown, the
// text "no error" makes the caller's contains() checks fail with a readable message. Other
// exception types pass through and fail the test.
std::string error_of(const auto& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(FileFacts, SizeTimeAndResolvedPath) {
    const windows_test::TempFolder folder;
    // The name has a letter outside ASCII, so a lossy conversion of the path would miss the file
    // or change the name compared below.
    const fs::path path = folder.path() / L"Kl\u00e4nge.sf2";
    write_file(path, "RIFF1234");

    // 2020-01-02 03:04:05.1234567 UTC, as 100 ns intervals since 1601.
    const ULONGLONG ticks = 132224078451234567ULL;
    // FILETIME holds the count as two 32-bit halves, low half first.
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The null pointers leave the creation and access times as they are.
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);

    const platform::FileFacts facts = platform::file_facts(path);
    EXPECT_EQ(facts.size, 8u);
    // The same moment counted from 1970: 132224078451234567 minus the 116444736000000000 ticks
    // between 1601 and 1970 is 15779342451234567, and each tick is 100 ns. The final digits 4567
    // show that no precision was lost.
    EXPECT_EQ(facts.mtime_ns, 1577934245123456700LL);
    EXPECT_TRUE(facts.resolved.is_absolute()) << facts.resolved;
    EXPECT_TRUE(fs::equivalent(facts.resolved, path)) << facts.resolved;
    EXPECT_EQ(facts.resolved.filename(), path.filename());

    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    const platform::FileFacts relative = platform::file_facts(path.filename());
    // Restored before the temporary folder is cleaned up, because Windows does not delete a
    // process's current directory.
    fs::current_path(previous);
    EXPECT_TRUE(relative.resolved.is_absolute()) << relative.resolved;
    EXPECT_TRUE(fs::equivalent(relative.resolved, path));

    const std::string missing =
        error_of([&] { platform::file_facts(folder.path() / "missing.sf2"); });
    EXPECT_TRUE(contains(missing, "missing.sf2")) << missing;
    // Code 2 means that the file was not found in a folder that exists.
    EXPECT_TRUE(contains(missing, "[WinError 2] ")) << missing;
}

TEST(FileAppend, AppendsWholeRecordsWhileAReaderHoldsTheFile) {
    const windows_test::TempFolder folder;
    const fs::path log = folder.path() / "progress.jsonl";
    const std::string end = platform::text_line_end();
    EXPECT_EQ(end, "\r\n");

    platform::append_to_file(log, "{\"kind\": \"progress\"}" + end);
    // The window reads the log while the worker writes it.
    HANDLE reader = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The reader's handle is still open here, so an append that asked for exclusive access would
    // fail with a sharing violation.
    platform::append_to_file(log, "{\"kind\": \"result\"}" + end);
    char buffer[128] = {};
    DWORD read = 0;
    // One read from the start of the file fetches both records: 22 and 20 bytes with their line
    // ends, well within the 128-byte buffer.
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    CloseHandle(reader);
    EXPECT_EQ(std::string(buffer, read), "{\"kind\": \"progress\"}\r\n{\"kind\": \"result\"}\r\n");

    const std::string failure =
        error_of([&] { platform::append_to_file(folder.path() / "no-such" / "log", "x"); });
    EXPECT_TRUE(contains(failure, "no-such")) << failure;
    // Code 3 means that the path was not found, so appending does not create missing folders.
    EXPECT_TRUE(contains(failure, "[WinError 3] ")) << failure;
}

TEST(DynamicLibrary, FindsDependenciesInTheLibrarysOwnFolder) {
    // Found from the program's own location, so the test does not depend on the current directory.
    const fs::path libs = platform::executable_path().parent_path() / "test-libs";
    // Only the search of the library's folder can find its dependency: it is not beside
    // the test program, nor anywhere else the process searches.
    ASSERT_FALSE(fs::exists(libs.parent_path() / "test_library_dependency.dll"));

    const auto library = platform::DynamicLibrary::open(libs / "test_library_chain.dll");
    const auto chain_value = reinterpret_cast<int (*)()>(library->symbol("chain_value"));
    ASSERT_NE(chain_value, nullptr);
    // `library` must stay open during this call, since the function's code belongs to the loaded
    // image.
    EXPECT_EQ(chain_value(), 42);
    // An unknown name gives null and not an exception, so callers have to check the result before
    // calling it.
    EXPECT_EQ(library->symbol("fluid_no_such_entry"), nullptr);

    const auto again = platform::DynamicLibrary::open(libs / "test_library_chain.dll");
    // Windows maps a library once per process and counts further opens, so both handles give the
    // same address.
    EXPECT_EQ(again->symbol("chain_value"), library->symbol("chain_value")) << "one image";
}

TEST(DynamicLibrary, LoaderFailuresCarryTheSystemsCode) {
    const windows_test::TempFolder folder;
    write_file(folder.path() / "not-a-library.dll", "plain text, no program");
    // A file to open and the system code its failure must carry.
    struct Case {
        const char* file;
        const char* code;
    };
    for (const Case c :
         {Case{"missing.dll", "[WinError 126] "}, Case{"not-a-library.dll", "[WinError 193] "}}) {
        const std::string message =
            error_of([&] { platform::DynamicLibrary::open(folder.path() / c.file); });
        // The file name is checked as well as the code, so the message tells which library failed.
        EXPECT_TRUE(contains(message, c.file)) << message;
        EXPECT_TRUE(contains(message, c.code)) << message;
    }
}

} // namespace
