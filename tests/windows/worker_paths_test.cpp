// The worker program started as the window starts it, with a wide command line, in a folder
// whose name is not ASCII (as a user's temporary folder is when the user's name has an
// accent): its log lands in that folder and its SoundFont is found there.

#include "diagnostic_records/log_reader.h"
#include "platform/executable_path.h"
#include "platform/windows/unique_handle.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;

// Runs the worker and returns its exit code (-1 when it could not start or did not end).
int run_worker(const fs::path& log, const fs::path& soundfont) {
    const fs::path program =
        platform::executable_path().parent_path() / VELTRIC_WORKER_FROM_TEST_FOLDER;
    std::wstring command = L"\"" + program.wstring() + L"\" --worker \"" + log.wstring() +
                           L"\" \"Speakers (Realtek(R) Audio)\" \"" + soundfont.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << program.string() << ": " << GetLastError();
        return -1;
    }
    const platform::win::UniqueHandle thread(process.hThread);
    const platform::win::UniqueHandle handle(process.hProcess);
    if (WaitForSingleObject(handle.get(), 120000) != WAIT_OBJECT_0) {
        TerminateProcess(handle.get(), 1);
        ADD_FAILURE() << "the worker did not end";
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(handle.get(), &code);
    return static_cast<int>(code);
}

TEST(WorkerPaths, ArgumentsThatAreNotAsciiNameTheirOwnFiles) {
    const windows_test::TempFolder folder;
    const fs::path dir = folder.path() / L"\u00e9t\u00e9";
    fs::create_directories(dir);
    const fs::path log = dir / "progress.jsonl";
    const fs::path soundfont = dir / L"Kl\u00e4nge.sf2";
    std::ofstream(soundfont, std::ios::binary) << "RIFF";

    // The SoundFont is found and examined, so the run gets as far as the engine, which has
    // no FluidSynth library here.
    EXPECT_EQ(run_worker(log, soundfont), 1);
    diagnostic::LogReader found(log);
    const std::vector<Json> records = found.poll();
    ASSERT_EQ(records.size(), 2u) << "no log at " << log.string();
    EXPECT_EQ(records[0]["text"], "Loading the selected SoundFont...");
    EXPECT_EQ(records[1]["kind"], "error");

    // A missing SoundFont there: the error names it as given.
    fs::remove(log);
    const fs::path missing = dir / L"Fl\u00fcgel.sf2";
    EXPECT_EQ(run_worker(log, missing), 1);
    diagnostic::LogReader again(log);
    const std::vector<Json> failure = again.poll();
    ASSERT_EQ(failure.size(), 1u);
    const std::string text = failure[0].value("text", "");
    EXPECT_TRUE(windows_test::contains(text, missing.string())) << text;
}

} // namespace
