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
#include <limits>
#include <stdexcept>
#include <string_view>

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

std::optional<long long> number_in(const fs::path& file) {
    const auto text = base::read_file(file);
    if (!text) {
        return std::nullopt;
    }
    return proc::first_number(*text);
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
        const auto pid = proc::decimal_number(std::string_view(name).substr(GROUP_PREFIX.size()));
        if (pid && *pid > 0 && *pid <= std::numeric_limits<pid_t>::max() &&
            kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH) {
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
        if (proc::has_word(*controllers, "cpu")) {
            return locate(true, mount);
        }
        unified_without_cpu = mount.string();
        break;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(places.root, error)) {
        if (proc::lists_item(entry.path().filename().string(), "cpu") &&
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

namespace {

// A setting file of `group` gets `text`, or the cap fails naming the file.
void set(const fs::path& group, const char* file, const std::string& text) {
    if (const int error = write_file(group / file, text)) {
        fail("cannot write " + (group / file).string() + ": " + base::errno_text(error) +
             access_hint(error));
    }
}

// What differs between cgroup v1 and v2, in the order that applying a cap needs it.
class Version {
public:
    virtual ~Version() = default;
    // The directory that gets the new group; fails when it cannot hold a capped group.
    virtual fs::path parent_for(const Hierarchy& h) const = 0;
    virtual void set_quota(const fs::path& group, const Bandwidth& wanted) const = 0;
    // The realtime budget given to `group`; none where the hierarchy has no realtime groups.
    virtual std::optional<Bandwidth> set_realtime_budget(const fs::path& parent,
                                                         const fs::path& group,
                                                         const Bandwidth& wanted) const = 0;
    virtual std::optional<Bandwidth> read_quota(const fs::path& group) const = 0;
};

class UnifiedVersion final : public Version {
public:
    fs::path parent_for(const Hierarchy& h) const override {
        // v2 lets no group with controllers for its children hold processes itself (the root
        // excepted), so the new group becomes a sibling of ours.
        const fs::path parent = h.current != h.mount ? h.current.parent_path() : h.current;
        const auto enabled = base::read_file(parent / "cgroup.subtree_control");
        if (!enabled || !proc::has_word(*enabled, "cpu")) {
            // Enabling it would change the scheduling of every other group below `parent`.
            const std::string file = (parent / "cgroup.subtree_control").string();
            fail("the cpu controller is not enabled in " + file + " (as root: echo +cpu > " + file +
                 ", or run the worker inside a cgroup delegated to your user)");
        }
        return parent;
    }
    void set_quota(const fs::path& group, const Bandwidth& wanted) const override {
        set(group, "cpu.max",
            std::to_string(wanted.quota_us) + " " + std::to_string(wanted.period_us));
    }
    std::optional<Bandwidth> set_realtime_budget(const fs::path&, const fs::path&,
                                                 const Bandwidth&) const override {
        return std::nullopt;
    }
    std::optional<Bandwidth> read_quota(const fs::path& group) const override {
        const auto text = base::read_file(group / "cpu.max");
        return text ? proc::cpu_max(*text) : std::nullopt;
    }
};

class SeparateVersion final : public Version {
public:
    fs::path parent_for(const Hierarchy& h) const override { return h.current; }
    void set_quota(const fs::path& group, const Bandwidth& wanted) const override {
        set(group, "cpu.cfs_period_us", std::to_string(wanted.period_us));
        set(group, "cpu.cfs_quota_us", std::to_string(wanted.quota_us));
    }
    std::optional<Bandwidth> set_realtime_budget(const fs::path& parent, const fs::path& group,
                                                 const Bandwidth& wanted) const override {
        if (!fs::exists(parent / "cpu.rt_runtime_us")) {
            return std::nullopt;
        }
        // Realtime threads get the same share of the processor as the others, per the same
        // period, as far as the parent has realtime time left to give.
        const Bandwidth realtime{
            realtime_runtime_for(wanted, PERIOD_US, free_realtime_share(parent, group)), PERIOD_US};
        set(group, "cpu.rt_period_us", std::to_string(realtime.period_us));
        set(group, "cpu.rt_runtime_us", std::to_string(realtime.quota_us));
        return realtime;
    }
    std::optional<Bandwidth> read_quota(const fs::path& group) const override {
        const auto quota = number_in(group / "cpu.cfs_quota_us");
        const auto period = number_in(group / "cpu.cfs_period_us");
        if (!quota || !period) {
            return std::nullopt;
        }
        return Bandwidth{*quota, *period};
    }
};

std::unique_ptr<Group> create_group(const fs::path& parent, const fs::path& original) {
    remove_stale_groups(parent);
    const fs::path path = parent / (std::string(GROUP_PREFIX) + std::to_string(getpid()));
    ::rmdir(path.c_str()); // a leftover of an earlier process with our id, if empty
    if (::mkdir(path.c_str(), 0755) != 0) {
        const int error = errno;
        fail("cannot create the cgroup " + path.string() + ": " + base::errno_text(error) +
             access_hint(error));
    }
    return std::make_unique<Group>(original, path);
}

// Writing the process id moves every thread of the process, and nothing else.
void move_process(Group& group, const fs::path& parent, const std::optional<Bandwidth>& realtime) {
    const fs::path procs = group.path() / "cgroup.procs";
    const std::string pid = std::to_string(getpid());
    if (const int error = write_file(procs, pid)) {
        std::string why = base::errno_text(error) + access_hint(error);
        if (error == EINVAL && realtime && realtime->quota_us == 0) {
            why += " (the worker has realtime threads, and " +
                   (parent / "cpu.rt_runtime_us").string() +
                   " has no realtime time left to give the new group: other groups below it "
                   "hold it all)";
        }
        fail("cannot move the worker into " + procs.string() + ": " + why);
    }
    group.mark_moved();
    const auto members = base::read_file(procs);
    if (!members || !proc::has_word(*members, pid)) {
        fail("the worker is not listed in " + procs.string());
    }
}

void check_realtime_budget(const fs::path& group, const Bandwidth& realtime) {
    const auto runtime = number_in(group / "cpu.rt_runtime_us");
    const auto period = number_in(group / "cpu.rt_period_us");
    if (runtime != realtime.quota_us || period != realtime.period_us) {
        fail("the realtime budget of " + group.string() + " reads back as " +
             std::to_string(runtime.value_or(-2)) + " / " + std::to_string(period.value_or(-2)) +
             " us, not " + std::to_string(realtime.quota_us) + " / " +
             std::to_string(realtime.period_us));
    }
}

} // namespace

std::unique_ptr<CpuCap> apply_cap(int cpu_rate, int logical_processors, const Places& places) {
    if (cpu_rate < 1 || logical_processors < 1) {
        fail("invalid rate " + std::to_string(cpu_rate) + " for " +
             std::to_string(logical_processors) + " processors");
    }
    const Hierarchy h = find_cpu_hierarchy(places);
    const UnifiedVersion unified;
    const SeparateVersion separate;
    const Version& version = h.unified ? static_cast<const Version&>(unified) : separate;

    const fs::path parent = version.parent_for(h);
    auto group = create_group(parent, h.current);
    const Bandwidth wanted = bandwidth_for(cpu_rate, logical_processors);
    version.set_quota(group->path(), wanted);
    const auto realtime = version.set_realtime_budget(parent, group->path(), wanted);
    move_process(*group, parent, realtime);

    const auto bandwidth = version.read_quota(group->path());
    if (!bandwidth) {
        fail("cannot read back the quota of " + group->path().string());
    }
    if (realtime) {
        check_realtime_budget(group->path(), *realtime);
    }
    return std::make_unique<CgroupCap>(rate_from(bandwidth, logical_processors), std::move(group));
}

} // namespace platform::cgroup

namespace platform {

std::unique_ptr<CpuCap> apply_cpu_cap(int cpu_rate, int logical_processors) {
    return cgroup::apply_cap(cpu_rate, logical_processors, cgroup::Places{});
}

} // namespace platform
