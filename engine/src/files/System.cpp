#include "files/System.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace partwright::sys {

namespace {

const Calls kReal = {
    .open = [](int folder, const char* path, int flags,
               mode_t mode) { return ::openat(folder, path, flags, mode); },
    .close = ::close,
    .duplicate = [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); },
    .read = ::read,
    .readAt = ::pread,
    .readCachedAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
        iovec piece{buffer, count};
        return ::preadv2(fd, &piece, 1, offset, RWF_NOWAIT);
    },
    .write = ::write,
    .copyFileRange = [](int in, off_t* inOffset, int out, std::size_t count) -> ssize_t {
        return ::copy_file_range(in, inOffset, out, nullptr, count, 0);
    },
    .makePipe = [](int fds[2]) { return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK); },
    .setPipeSize = [](int fd, int size) { return ::fcntl(fd, F_SETPIPE_SZ, size); },
    .splice = [](int in, off_t* inOffset, int out, std::size_t count) -> ssize_t {
        return ::splice(in, inOffset, out, nullptr, count, SPLICE_F_MOVE);
    },
    .waitForInput =
        [](int fd, int milliseconds) {
            pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
            return ::poll(&watched, 1, milliseconds);
        },
    .fileSystemType =
        [](int fd, long* type) {
            struct statfs status;
            const int result = ::fstatfs(fd, &status);
            if (result == 0)
                *type = static_cast<long>(status.f_type);
            return result;
        },
    .fileSystemRoom = ::fstatvfs,
    .fstat = ::fstat,
    .statAt = ::fstatat,
    .readLink = [](int link, char* buffer,
                   std::size_t size) { return ::readlinkat(link, "", buffer, size); },
    .getInodeFlags = [](int fd, int* flags) { return ::ioctl(fd, FS_IOC_GETFLAGS, flags); },
    .getAcl = ::acl_get_fd,
    .access = [](int folder, const char* path,
                 int mode) { return ::faccessat(folder, path, mode, AT_EACCESS); },
    .getFlags = [](int fd) { return ::fcntl(fd, F_GETFL); },
    .setFlags = [](int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); },
    .flock = ::flock,
    .ftruncate = ::ftruncate,
    .fallocate = ::fallocate,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .listAttributes = ::flistxattr,
    .getAttribute = ::fgetxattr,
    .setAttribute = [](int fd, const char* name, const void* value,
                       std::size_t size) { return ::fsetxattr(fd, name, value, size, 0); },
    .fsync = ::fsync,
    .startWriteback = [](int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); },
    .syncfs = ::syncfs,
    .linkat = ::linkat,
    .rename = ::renameat,
    .unlink = [](int folder, const char* path) { return ::unlinkat(folder, path, 0); },
    .longestName =
        [](int fd, long* length) {
            struct statfs status;
            const int result = ::fstatfs(fd, &status);
            if (result == 0)
                *length = static_cast<long>(status.f_namelen);
            return result;
        },
};

Calls g_calls = kReal;

} // namespace

Calls& System() {
    return g_calls;
}

const Calls& RealSystem() {
    return kReal;
}

} // namespace partwright::sys
