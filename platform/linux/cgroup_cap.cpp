#include "platform/linux/cgroup_cap.h"

#include "base/errno_error.h"
#include "base/text_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace platform::cgroup {
namespace fs = std::filesystem;
namespace {

// The scheduler's default period; the quota is a share of it.
constexpr long long PERIOD_US = 100000;
constexpr std::string_view GROUP_PREFIX = "veltric-cpu-cap-";

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("CPU cap: " + what);
}

// One write() of the whole text, as the cgroup files expect; 0 or the errno value.
int write_file(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    const int error = written < 0 ? errno : (written == ssize_t(text.size()) ? 0 : EIO);
    ::close(fd);
    return error;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool lists_controller(const std::string& list, const std::string& controller) {
    for (const auto& each : split(list, ',')) {
        if (each == controller) {
            return true;
        }
    }
    return false;
}

bool holds_word(const std::string& text, const std::string& word) {
    std::istringstream words(text);
    for (std::string each; words >> each;) {
        if (each == word) {
            return true;
        }
    }
    return false;
}

std::optional<long long> number_in(const fs::path& file) {
    const auto text = base::read_file(file);
    if (!text) {
        return std::nullopt;
    }
    std::istringstream in(*text);
    long long value = 0;
    if (!(in >> value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<Bandwidth> read_bandwidth(const Hierarchy& h, const fs::path& group) {
    if (h.unified) {
        // "25000 100000", or "max 100000" when there is no limit.
        const auto text = base::read_file(group / "cpu.max");
        if (!text) {
            return std::nullopt;
        }
        std::istringstream in(*text);
        std::string quota;
        long long period = 0;
        if (!(in >> quota >> period)) {
            return std::nullopt;
        }
        if (quota == "max") {
            return Bandwidth{-1, period};
        }
        try {
            return Bandwidth{std::stoll(quota), period};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    const auto quota = number_in(group / "cpu.cfs_quota_us");
    const auto period = number_in(group / "cpu.cfs_period_us");
    if (!quota || !period) {
        return std::nullopt;
    }
    return Bandwidth{*quota, *period};
}

// What an ordinary user is missing, and how to get it, for failures that come down to access.
std::string access_hint(int error) {
    if (error != EACCES && error != EPERM && error != EROFS) {
        return "";
    }
    return " (needs write access to the cgroup cpu controller: run the worker as root, or "
           "inside a cgroup delegated to your user, such as one made by "
           "\"systemd-run --user --scope -p Delegate=yes\" on cgroup v2)";
}

// A group's realtime share as the kernel compares them, in fixed point.
std::optional<long long> realtime_share_of(const fs::path& group) {
    const auto runtime = number_in(group / "cpu.rt_runtime_us");
    const auto period = number_in(group / "cpu.rt_period_us");
    if (!runtime || !period || *period <= 0) {
        return std::nullopt;
    }
    return *runtime < 0 ? REALTIME_WHOLE : (*runtime << REALTIME_SHARE_SHIFT) / *period;
}

// Empty groups of ours whose worker was killed before it could remove them. rmdir removes
// only empty groups, so a group still holding a process is never touched.
void remove_stale_groups(const fs::path& parent) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(GROUP_PREFIX, 0) != 0) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + GROUP_PREFIX.size(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::rmdir(entry.path().c_str());
        }
    }
}

// The group while it exists: on the way out the process goes back to its original group and
// the group is removed, whether the cap was completed or failed half-way.
class Group {
public:
    Group(fs::path original, fs::path path)
        : original_(std::move(original)), path_(std::move(path)) {}
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    ~Group() {
        if (moved_) {
            write_file(original_ / "cgroup.procs", std::to_string(getpid()));
        }
        ::rmdir(path_.c_str());
    }
    const fs::path& path() const { return path_; }
    void mark_moved() { moved_ = true; }

private:
    fs::path original_;
    fs::path path_;
    bool moved_ = false;
};

class CgroupCap final : public CpuCap {
public:
    CgroupCap(CpuRate read_back, std::unique_ptr<Group> group)
        : CpuCap(read_back), group_(std::move(group)) {}

private:
    std::unique_ptr<Group> group_;
};

} // namespace

std::optional<std::string> group_path_in(const std::string& self_cgroup_text, bool unified) {
    std::istringstream lines(self_cgroup_text);
    for (std::string line; std::getline(lines, line);) {
        // "hierarchy-id:controller-list:path"; the path itself may hold ':'.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        const bool match =
            unified ? (id == "0" && controllers.empty()) : lists_controller(controllers, "cpu");
        if (match) {
            return path;
        }
    }
    return std::nullopt;
}

Hierarchy find_cpu_hierarchy(const Places& places) {
    const auto self = base::read_file(places.self_cgroup).value_or("");
    const auto locate = [&](bool unified, const fs::path& mount) {
        Hierarchy h{unified, mount, mount};
        const auto path = group_path_in(self, unified);
        // Inside a container the mount may show only the container's own subtree while
        // /proc/self/cgroup names the full path: the mount's root is then our group.
        if (path && fs::is_directory(mount / fs::path(*path).relative_path())) {
            h.current = (mount / fs::path(*path).relative_path()).lexically_normal();
        }
        return h;
    };

    std::string unified_without_cpu;
    for (const fs::path& mount : {places.root, places.root / "unified"}) {
        const auto controllers = base::read_file(mount / "cgroup.controllers");
        if (!controllers) {
            continue;
        }
        if (holds_word(*controllers, "cpu")) {
            return locate(true, mount);
        }
        unified_without_cpu = mount.string();
        break;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(places.root, error)) {
        if (lists_controller(entry.path().filename().string(), "cpu") &&
            fs::exists(entry.path() / "cpu.cfs_quota_us")) {
            return locate(false, entry.path());
        }
    }
    if (!unified_without_cpu.empty()) {
        fail("the cgroup v2 hierarchy at " + unified_without_cpu +
             " does not offer the cpu controller (cgroup.controllers lacks \"cpu\"; the "
             "parent group must delegate it, as root: echo +cpu > "
             "<parent>/cgroup.subtree_control)");
    }
    fail("no cgroup hierarchy with the cpu controller under " + places.root.string() +
         " (neither cgroup v2 cpu.max nor v1 cpu.cfs_quota_us)");
}

long long free_realtime_share(const fs::path& group, const fs::path& except) {
    long long share = realtime_share_of(group).value_or(0);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(group, error)) {
        if (entry.is_directory(error) && entry.path() != except) {
            share -= realtime_share_of(entry.path()).value_or(0);
        }
    }
    return std::max(0LL, share);
}

long long realtime_runtime_for(const Bandwidth& cpu, long long rt_period_us, long long free_share) {
    if (cpu.quota_us <= 0 || cpu.period_us <= 0 || rt_period_us <= 0) {
        return 0;
    }
    const long long wanted = cpu.quota_us * rt_period_us / cpu.period_us;
    // Rounded down, so that the kernel's own share of the result never exceeds what is free.
    const long long available = (free_share * rt_period_us) >> REALTIME_SHARE_SHIFT;
    return std::max(0LL, std::min(wanted, available));
}

Bandwidth bandwidth_for(int cpu_rate, int logical_processors) {
    // rate / 10000 of all processors = rate x logical / 10000 of one, per period.
    const double share = double(cpu_rate) * logical_processors / CPU_RATE_SCALE;
    return {std::llround(share * PERIOD_US), PERIOD_US};
}

CpuRate rate_from(std::optional<Bandwidth> read_back, int logical_processors) {
    if (!read_back || read_back->quota_us <= 0 || read_back->period_us <= 0 ||
        logical_processors <= 0) {
        return {};
    }
    const double share = double(read_back->quota_us) / double(read_back->period_us);
    const double rate = share * CPU_RATE_SCALE / logical_processors;
    return {CPU_RATE_HARD_CAP_FLAGS, static_cast<std::uint32_t>(std::llround(rate))};
}

std::unique_ptr<CpuCap> apply_cap(int cpu_rate, int logical_processors, const Places& places) {
    if (cpu_rate < 1 || logical_processors < 1) {
        fail("invalid rate " + std::to_string(cpu_rate) + " for " +
             std::to_string(logical_processors) + " processors");
    }
    const Hierarchy h = find_cpu_hierarchy(places);

    // v2 lets no group with controllers for its children hold processes itself (the root
    // excepted), so the new group becomes a sibling of ours there; v1 nests it in ours.
    fs::path parent = h.current;
    if (h.unified && h.current != h.mount) {
        parent = h.current.parent_path();
    }
    if (h.unified) {
        const auto enabled = base::read_file(parent / "cgroup.subtree_control");
        if (!enabled || !holds_word(*enabled, "cpu")) {
            // Enabling it would change the scheduling of every other group below `parent`.
            const std::string file = (parent / "cgroup.subtree_control").string();
            fail("the cpu controller is not enabled in " + file + " (as root: echo +cpu > " + file +
                 ", or run the worker inside a cgroup delegated to your user)");
        }
    }

    remove_stale_groups(parent);
    const fs::path path = parent / (std::string(GROUP_PREFIX) + std::to_string(getpid()));
    ::rmdir(path.c_str()); // a leftover of an earlier process with our id, if empty
    if (::mkdir(path.c_str(), 0755) != 0) {
        const int error = errno;
        fail("cannot create the cgroup " + path.string() + ": " + base::errno_text(error) +
             access_hint(error));
    }
    auto group = std::make_unique<Group>(h.current, path);

    const Bandwidth wanted = bandwidth_for(cpu_rate, logical_processors);
    const auto set = [&](const char* file, const std::string& text) {
        if (const int error = write_file(path / file, text)) {
            fail("cannot write " + (path / file).string() + ": " + base::errno_text(error) +
                 access_hint(error));
        }
    };
    if (h.unified) {
        set("cpu.max", std::to_string(wanted.quota_us) + " " + std::to_string(wanted.period_us));
    } else {
        set("cpu.cfs_period_us", std::to_string(wanted.period_us));
        set("cpu.cfs_quota_us", std::to_string(wanted.quota_us));
    }

    // Realtime threads get the same share of the processor as the others, per the same
    // period, as far as the parent has realtime time left to give.
    const bool realtime_groups = !h.unified && fs::exists(parent / "cpu.rt_runtime_us");
    Bandwidth realtime{0, PERIOD_US};
    if (realtime_groups) {
        realtime.quota_us =
            realtime_runtime_for(wanted, PERIOD_US, free_realtime_share(parent, path));
        set("cpu.rt_period_us", std::to_string(realtime.period_us));
        set("cpu.rt_runtime_us", std::to_string(realtime.quota_us));
    }

    // Writing the process id moves every thread of the process, and nothing else.
    const std::string pid = std::to_string(getpid());
    if (const int error = write_file(path / "cgroup.procs", pid)) {
        std::string why = base::errno_text(error) + access_hint(error);
        if (error == EINVAL && realtime_groups && realtime.quota_us == 0) {
            why += " (the worker has realtime threads, and " +
                   (parent / "cpu.rt_runtime_us").string() +
                   " has no realtime time left to give the new group: other groups below it "
                   "hold it all)";
        }
        fail("cannot move the worker into " + (path / "cgroup.procs").string() + ": " + why);
    }
    group->mark_moved();
    const auto members = base::read_file(path / "cgroup.procs");
    if (!members || !holds_word(*members, pid)) {
        fail("the worker is not listed in " + (path / "cgroup.procs").string());
    }

    const auto bandwidth = read_bandwidth(h, path);
    if (!bandwidth) {
        fail("cannot read back the quota of " + path.string());
    }
    if (realtime_groups) {
        const auto runtime = number_in(path / "cpu.rt_runtime_us");
        const auto period = number_in(path / "cpu.rt_period_us");
        if (runtime != realtime.quota_us || period != realtime.period_us) {
            fail("the realtime budget of " + path.string() + " reads back as " +
                 std::to_string(runtime.value_or(-2)) + " / " +
                 std::to_string(period.value_or(-2)) + " us, not " +
                 std::to_string(realtime.quota_us) + " / " + std::to_string(realtime.period_us));
        }
    }
    const CpuRate read_back = rate_from(bandwidth, logical_processors);
    return std::make_unique<CgroupCap>(read_back, std::move(group));
}

} // namespace platform::cgroup

namespace platform {

std::unique_ptr<CpuCap> apply_cpu_cap(int cpu_rate, int logical_processors) {
    return cgroup::apply_cap(cpu_rate, logical_processors, cgroup::Places{});
}

} // namespace platform
