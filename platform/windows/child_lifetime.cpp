#include "platform/child_lifetime.h"

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>

#include <vector>

namespace platform {

struct ChildLifetime::State {
    // Never inherited, never duplicated: when this process ends, for whatever reason, the
    // system closes the last handle and kills everything in the job.
    win::UniqueHandle job;
};

ChildLifetime::ChildLifetime() : state_(std::make_unique<State>()) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        win::throw_error("Cannot create the job object for the worker", GetLastError());
    }
    state_->job.reset(job);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        win::throw_error("Cannot make the worker's job kill on close", GetLastError());
    }
}

ChildLifetime::~ChildLifetime() = default;

void ChildLifetime::in_child() const noexcept {}

void ChildLifetime::adopt(std::int64_t child_pid) {
    HANDLE child =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child_pid));
    if (child == nullptr) {
        win::throw_error("Cannot open the worker process", GetLastError());
    }
    const win::UniqueHandle owned(child);
    if (!AssignProcessToJobObject(state_->job.get(), child)) {
        win::throw_error("Cannot put the worker into its job", GetLastError());
    }
}

std::int64_t current_process_id() {
    return GetCurrentProcessId();
}

bool process_running(std::int64_t pid) {
    if (pid <= 0 || pid > 0xFFFFFFFFLL) {
        return false;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // A process of another user or a protected one exists but may not be opened.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    const win::UniqueHandle owned(process);
    return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

bool is_own_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // New files are owned by the token's default owner: the user, or for an elevated
    // administrator the Administrators group. Either is ours.
    bool own = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        const win::UniqueHandle owned(token);
        const auto owner_is = [&](TOKEN_INFORMATION_CLASS kind) {
            DWORD size = 0;
            GetTokenInformation(token, kind, nullptr, 0, &size);
            std::vector<unsigned char> buffer(size);
            if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) {
                return false;
            }
            const PSID sid = kind == TokenUser
                                 ? reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid
                                 : reinterpret_cast<const TOKEN_OWNER*>(buffer.data())->Owner;
            return EqualSid(owner, sid) != FALSE;
        };
        own = owner_is(TokenUser) || owner_is(TokenOwner);
    }
    LocalFree(descriptor);
    return own;
}

} // namespace platform
