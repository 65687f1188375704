/*
 * Mounts a tmpfs on a folder inside a temporary folder and records why when that fails, instead of
 * throwing, so callers must check for success before they rely on its limits.
 */
#include "SmallFileSystem.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace faults {

SmallFileSystem::SmallFileSystem(const std::string& options) : m_path(m_folder / "fs") {
    if (mkdir(m_path.c_str(), 0755) != 0) {
        m_why = std::string("mkdir: ") + std::strerror(errno);
        return;
    }
    if (geteuid() != 0) {
        m_why = "mounting a small tmpfs needs root";
        return;
    }
    if (mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_why = std::string("this system refuses to mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem() {
    // Runs before m_folder is destroyed, so the mount is gone when its tree is removed; detaching
    // works even while files are open.
    if (m_mounted)
        umount2(m_path.c_str(), MNT_DETACH);
}

bool SmallFileSystem::MakeReadOnly() {
    return mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                 nullptr) == 0;
}

unsigned long long SmallFileSystem::BytesUsed() const {
    struct statvfs st {};
    // A failed query looks the same as an empty file system.
    if (statvfs(m_path.c_str(), &st) != 0)
        return 0;
    return static_cast<unsigned long long>(st.f_blocks - st.f_bfree) * st.f_frsize;
}

} // namespace faults
