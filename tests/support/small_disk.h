#pragma once
// Small file systems of a test's own, for what a full or read-only disk does to the program's
// files: a tmpfs mounted on a fresh folder, which can be filled to its last byte or made
// read-only. Real file systems, so the errors are the kernel's own (ENOSPC, EROFS). They need
// the mount namespace of tests/support/in-own-mount-namespace (OWN_MOUNT_NAMESPACE in
// veltric_add_test), so that a test never mounts anything the machine sees.

#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class SmallDisk {
public:
    // Mounted unless the test runs outside its own mount namespace or the namespace allows no
    // mount; why() then says which.
    SmallDisk() : folder_("veltric-small-disk") {
        if (std::getenv("VELTRIC_OWN_MOUNT_NAMESPACE") == nullptr) {
            why_ = "no mount namespace of its own (tests/support/in-own-mount-namespace)";
            return;
        }
        // 256 KiB: room for the files a test puts there before it fills the rest.
        mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=256k,mode=0755") == 0;
        if (!mounted_) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(folder_.path().c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return folder_.path(); }

    // Takes every byte that is left, so that the next write of any size fails with ENOSPC.
    void fill() const {
        const std::string filler = (path() / ".filler").string();
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const std::vector<char> block(4096, '\0');
        for (std::size_t size = block.size(); fd >= 0 && size > 0; size /= 2) {
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // From now on nothing on it can change (EROFS), for root too.
    bool make_read_only() const {
        return ::mount(nullptr, path().c_str(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    TempFolder folder_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace test_support
