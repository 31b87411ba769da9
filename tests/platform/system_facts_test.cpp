// The system facts and run context against the real machine.

#include "diagnostic_core/system_info.h"
#include "platform/clock.h"
#include "platform/process_control.h"
#include "platform/system_facts.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;

// Keys come back in the object's own iteration order, so comparing them with a list checks field
// order as well as names. The expected lists are not alphabetical, so a Json type that sorted its
// keys would fail.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Moves the whole process into a directory for one scope, so relative paths resolve there. The
// destructor goes back even when an ASSERT returns early.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& dir) : saved_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~WorkingDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

TEST(SystemInfo, HasEveryFieldInOrderWithItsType) {
    // Lower bound for captured_at; a second reading at the end of the test gives the upper bound.
    const double before = platform::wall_seconds();
    const Json info = diagnostic::capture_system_info().to_json();
    EXPECT_EQ(keys_of(info),
              (std::vector<std::string>{"cpu_model", "physical_cores", "logical_processors",
                                        "ram_total_bytes", "ram_available_bytes", "os", "os_build",
                                        "architecture", "captured_at"}));

    const std::string identification = platform::processor_identification();
    EXPECT_EQ(info["cpu_model"], identification.empty() ? "Unknown processor" : identification);
    EXPECT_TRUE(info["physical_cores"].is_null() || info["physical_cores"].is_number_integer());
    ASSERT_TRUE(info["logical_processors"].is_number_integer());
    EXPECT_EQ(info["logical_processors"].get<long>(), sysconf(_SC_NPROCESSORS_ONLN));
    // Null is accepted as a core count; a number must lie between 1 and the logical processor
    // count.
    if (info["physical_cores"].is_number_integer()) {
        EXPECT_GE(info["physical_cores"].get<int>(), 1);
        EXPECT_LE(info["physical_cores"].get<int>(), info["logical_processors"].get<int>());
    }

    ASSERT_TRUE(info["ram_total_bytes"].is_number_integer());
    ASSERT_TRUE(info["ram_available_bytes"].is_number_integer());
    const auto total = info["ram_total_bytes"].get<std::uint64_t>();
    const auto available = info["ram_available_bytes"].get<std::uint64_t>();
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
    EXPECT_EQ(total % 1024, 0u); // the kernel counts in KiB

    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(info["os"], std::string("Linux ") + names.release);
    EXPECT_EQ(info["os_build"], names.version);
    EXPECT_EQ(info["architecture"], names.machine);

    ASSERT_TRUE(info["captured_at"].is_number_float());
    EXPECT_GE(info["captured_at"].get<double>(), before);
    EXPECT_LE(info["captured_at"].get<double>(), platform::wall_seconds());
}

TEST(RunContext, ResolvesRelativeLinkedPathToTheTargetFile) {
    const test_support::TempFolder dir("veltric-platform");
    fs::create_directory(dir.path() / "fonts");
    const fs::path target = dir.path() / "fonts" / "target.sf2";
    // The temporary stream closes at the end of this statement, so all 1234 bytes are written
    // before the timestamp is set. A later write would replace that timestamp.
    std::ofstream(target, std::ios::binary) << std::string(1234, 'x');
    // A modification time with every nanosecond digit in use.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    // The link stores relative text, which resolves against the link's own folder, not the current
    // directory.
    fs::create_symlink("fonts/target.sf2", dir.path() / "link.sf2");

    // Declared after dir, so it is destroyed first and the process leaves the folder before dir is
    // destroyed.
    const WorkingDirectory in_dir(dir.path());
    // The escapes are the UTF-8 bytes of an em dash; the device name must come back unchanged.
    const std::string device = "Speakers (Realtek(R) Audio) \xE2\x80\x94 2";
    const Json context = diagnostic::context_for("/unused-root", "link.sf2", device).to_json();

    EXPECT_EQ(
        keys_of(context),
        (std::vector<std::string>{"computer", "system", "soundfont", "soundfont_size",
                                  "soundfont_mtime_ns", "device", "sample_rate", "test_version"}));
    EXPECT_EQ(context["soundfont"], fs::canonical(target).string());
    EXPECT_EQ(context["soundfont_size"], 1234);
    // 1700000000 s × 1e9 + 123456789 ns. A double near this size moves in steps of 256, so the
    // value must stay an integer to keep its last digits.
    EXPECT_EQ(context["soundfont_mtime_ns"], 1700000000123456789LL);
    EXPECT_TRUE(context["soundfont_mtime_ns"].is_number_integer());
    EXPECT_EQ(context["device"], device);
    EXPECT_EQ(context["sample_rate"], 44100);
    EXPECT_EQ(context["test_version"], 1);

    // The zeroed array and the size less one keep a terminator even if the name is truncated.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(context["computer"], host);
    const std::string system = context["system"];
    EXPECT_EQ(system.rfind("Linux-", 0), 0u) << system;
    EXPECT_EQ(system.find_first_of(" \n"), std::string::npos) << system;
}

TEST(RunContext, UnexaminableSoundFontFailsNamingThePath) {
    const test_support::TempFolder dir("veltric-platform");
    fs::create_symlink("gone.sf2", dir.path() / "dangling.sf2");
    // An absent file, a link whose target is absent and a relative path must all report ENOENT
    // along with the path as it was passed in.
    for (const fs::path& path : {dir.path() / "missing.sf2", dir.path() / "dangling.sf2",
                                 fs::path("relative/missing.sf2")}) {
        try {
            diagnostic::context_for("/", path, "device").to_json();
            ADD_FAILURE() << "no failure for " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos)
                << e.what();
        }
    }
    EXPECT_NO_THROW(diagnostic::capture_system_info());
}

TEST(ProcessFigures, CountSecondsAndBytes) {
    EXPECT_FALSE(platform::request_timer_resolution());

    // Consumed time in seconds, checked against the kernel's own process clock.
    timespec start{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    const double figure_start = platform::process_cpu_seconds();
    // Volatile makes every store count, so the compiler cannot drop the loop that burns processor
    // time.
    volatile double sink = 0;
    for (long i = 0; i < 60'000'000; ++i) {
        sink = sink + 1e-9 * double(i);
    }
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    // The nanosecond difference may be negative: from 1.9 s to 3.1 s gives 2 - 0.8 = 1.2 s.
    const double clock_spent =
        double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    const double figure_spent = platform::process_cpu_seconds() - figure_start;
    // The tolerance grows with the time spent: 0.5 s allows a difference of 0.07 s.
    EXPECT_NEAR(figure_spent, clock_spent, 0.02 + clock_spent * 0.1);

    // Resident bytes, not pages: touching 64 MiB adds nearly that much.
    const std::uint64_t resident_before = platform::process_resident_bytes();
    std::vector<char> block(64u << 20);
    for (std::size_t i = 0; i < block.size(); i += 4096) {
        block[i] = 1;
    }
    const std::uint64_t resident_after = platform::process_resident_bytes();
    EXPECT_GT(resident_before, 0u);
    // Requiring 48 of the 64 MiB leaves room for other memory changes. A count in 4 KiB pages
    // would rise by only about 16384, far below this bound.
    EXPECT_GE(resident_after, resident_before + (48u << 20));
}

} // namespace
