#include "work/Shortage.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

namespace partwright {

namespace {

// What the owner's own work may still open beside the workers: a segment,
// its folder, a pipe of the copy, the list.
constexpr unsigned kOwnersDescriptors = 6;

} // namespace

unsigned SpareDescriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > UINT_MAX)
        return UINT_MAX;
    // The descriptors open now, as the process's own table lists them.
    std::error_code error;
    unsigned open = 0;
    for (std::filesystem::directory_iterator each("/proc/self/fd", error), end;
         !error && each != end; each.increment(error))
        ++open;
    // No descriptor even to list them: none to spare.
    if (error == std::errc::too_many_files_open ||
        error == std::errc::too_many_files_open_in_system)
        return 0;
    if (error)
        return UINT_MAX;
    const auto most = static_cast<unsigned>(limit.rlim_cur);
    return most > open + kOwnersDescriptors ? most - open - kOwnersDescriptors : 0;
}

unsigned WorkersWithin(unsigned wanted, unsigned descriptorsPerTask) {
    if (descriptorsPerTask == 0)
        return wanted;
    return std::min(wanted, SpareDescriptors() / descriptorsPerTask);
}

} // namespace partwright
