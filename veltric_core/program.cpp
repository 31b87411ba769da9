#include "veltric_core/program.h"

#include "platform/executable_path.h"

namespace veltric {

const std::filesystem::path& ROOT() {
    // The data files are installed beside the executable (in a development build, the build
    // tree); both modes therefore find the same files from any working directory.
    static const std::filesystem::path root = platform::executable_path().parent_path();
    return root;
}

bool is_worker_invocation(const std::vector<std::string>& args) {
    return !args.empty() && args.front() == "--worker";
}

} // namespace veltric
