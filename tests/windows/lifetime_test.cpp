// The worker's ties to its owner on Windows: the kill-on-close job, the owner checks of the
// clean-up of abandoned run folders, and console control events.

#include "platform/child_lifetime.h"
#include "platform/interrupts.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Started as a child of the tests below: waits until killed or a minute has passed.
TEST(LifetimeChild, DISABLED_Waits) {
    Sleep(60000);
}

struct Child {
    PROCESS_INFORMATION info{};
    ~Child() {
        if (info.hProcess != nullptr) {
            TerminateProcess(info.hProcess, 1);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
};

// This test program again, running the waiting test above.
void start_waiting_child(Child& child) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_filter=LifetimeChild.DISABLED_Waits "
                           L"--gtest_also_run_disabled_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &child.info))
        << GetLastError();
}

TEST(ChildLifetime, TheWorkerEndsWhenItsOwnersJobCloses) {
    Child child;
    start_waiting_child(child);
    {
        platform::ChildLifetime lifetime;
        lifetime.in_child(); // nothing to do on Windows, and harmless
        lifetime.adopt(child.info.dwProcessId);
        BOOL in_job = FALSE;
        ASSERT_TRUE(IsProcessInJob(child.info.hProcess, nullptr, &in_job));
        EXPECT_TRUE(in_job);
        EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(platform::process_running(child.info.dwProcessId));
    }
    // The owner's last handle is gone, as when the owner dies: the child goes with it.
    EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 2000), WAIT_OBJECT_0);
    EXPECT_FALSE(platform::process_running(child.info.dwProcessId));
}

TEST(ChildLifetime, AProcessThatIsGoneCannotBeAdopted) {
    Child child;
    start_waiting_child(child);
    TerminateProcess(child.info.hProcess, 1);
    WaitForSingleObject(child.info.hProcess, 5000);
    platform::ChildLifetime lifetime;
    try {
        // Either the id is gone, or it is a dead process that a job no longer takes.
        lifetime.adopt(child.info.dwProcessId);
        ADD_FAILURE() << "a dead process was adopted";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(windows_test::contains(e.what(), "[WinError ")) << e.what();
    }
}

TEST(OwnerChecks, ProcessesAndFolders) {
    EXPECT_EQ(platform::current_process_id(), static_cast<std::int64_t>(GetCurrentProcessId()));
    EXPECT_TRUE(platform::process_running(platform::current_process_id()));
    EXPECT_FALSE(platform::process_running(0));
    EXPECT_FALSE(platform::process_running(-1));

    const windows_test::TempFolder temp;
    const auto folder = temp / "Orvalis-Diagnostic-1-abcdef";
    std::filesystem::create_directories(folder);
    std::ofstream(temp / "file") << "x";
    EXPECT_TRUE(platform::is_own_folder(folder));
    EXPECT_FALSE(platform::is_own_folder(temp / "file"));
    EXPECT_FALSE(platform::is_own_folder(temp / "missing"));
}

// Run as a child in a process group of its own: Ctrl-Break sent to that group must reach the
// watch's callback instead of ending the process. The folder named by VELTRIC_READY_FILE gets
// a file once the watch is in place.
TEST(InterruptWatchChild, DISABLED_CtrlBreakReachesTheCallback) {
    std::atomic<int> calls{0};
    {
        const platform::InterruptWatch watch([&calls] { ++calls; });
        std::ofstream(std::getenv("VELTRIC_READY_FILE")) << "ready";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(calls, 1);
}

TEST(InterruptWatch, CtrlBreakReachesTheProgramInsteadOfEndingIt) {
    const windows_test::TempFolder temp;
    const auto ready = temp / "ready";
    SetEnvironmentVariableW(L"VELTRIC_READY_FILE", ready.wstring().c_str());
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_filter=InterruptWatchChild.* "
                           L"--gtest_also_run_disabled_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Child child;
    // Its own group, so that the event reaches it and not this test or its runner.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                               CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &child.info))
        << GetLastError();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the child never set up its watch";
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.info.dwProcessId)) {
        GTEST_SKIP() << "no console to send Ctrl-Break through (error " << GetLastError() << ")";
    }
    ASSERT_EQ(WaitForSingleObject(child.info.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(child.info.hProcess, &code);
    EXPECT_EQ(code, 0u) << "the child's watch did not see Ctrl-Break";
}

} // namespace
