/*
 * Puts a table of function pointers between the engine and the operating system: the wrappers call
 * through g_calls, which starts as a copy of kReal and can be changed through System(). They
 * differ in how they treat an interrupted call. Some repeat it through Again, others make it once
 * and hand EINTR back, and those that move data go through the caller's TransferRetry, which also
 * answers EAGAIN by clearing O_NONBLOCK. Failure shows in the result, with errno left for the
 * caller to read.
 */
#include "files/System.h"

#include "files/Retry.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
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
        // The null output offset makes the kernel write at out's own file offset and advance it;
        // in's own offset stays put if inOffset is given.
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
            // poll reports a hangup or an error though only POLLIN is asked for, so a positive
            // result does not promise bytes; 0 means the time ran out.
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

// A change made through this reference reaches the wrappers at their next call, as they look in
// g_calls each time; RealSystem() still gives the unchanged table.
Calls& System() {
    return g_calls;
}

const Calls& RealSystem() {
    return kReal;
}

namespace {

// Makes call again while it fails with EINTR; gives its last result.
template <typename Call> auto Again(Call call) {
    for (;;) {
        const auto result = call();
        // The -1 takes the call's own type, int or ssize_t. errno counts only after a -1, since a
        // successful call may leave an old EINTR there.
        if (result != decltype(result)(-1) || errno != EINTR)
            return result;
    }
}

} // namespace

int Open(int folder, const char* path, int flags, mode_t mode) {
    return Again([&] { return g_calls.open(folder, path, flags, mode); });
}
int Fstat(int fd, struct stat* status) {
    return Again([&] { return g_calls.fstat(fd, status); });
}
int StatAt(int folder, const char* path, struct stat* status, int flags) {
    return Again([&] { return g_calls.statAt(folder, path, status, flags); });
}
ssize_t ReadLink(int link, char* buffer, std::size_t size) {
    return Again([&] { return g_calls.readLink(link, buffer, size); });
}
// The real call passes AT_EACCESS, so the answer is for the effective user and group, by which a
// later open is judged too.
int Access(int folder, const char* path, int mode) {
    return Again([&] { return g_calls.access(folder, path, mode); });
}
int FileSystemType(int fd, long* type) {
    return Again([&] { return g_calls.fileSystemType(fd, type); });
}
int FileSystemRoom(int fd, struct statvfs* room) {
    return Again([&] { return g_calls.fileSystemRoom(fd, room); });
}
int LongestName(int fd, long* length) {
    return Again([&] { return g_calls.longestName(fd, length); });
}
int GetInodeFlags(int fd, int* flags) {
    return Again([&] { return g_calls.getInodeFlags(fd, flags); });
}
ssize_t ListAttributes(int fd, char* names, std::size_t size) {
    return Again([&] { return g_calls.listAttributes(fd, names, size); });
}
ssize_t GetAttribute(int fd, const char* name, void* value, std::size_t size) {
    return Again([&] { return g_calls.getAttribute(fd, name, value, size); });
}
// Uses Again and not a TransferRetry: EAGAIN is an answer here, that the bytes are not in the page
// cache, and must reach the caller.
ssize_t ReadCachedAt(int fd, void* buffer, std::size_t count, off_t offset) {
    return Again([&] { return g_calls.readCachedAt(fd, buffer, count, offset); });
}
int GetFlags(int fd) {
    return Again([&] { return g_calls.getFlags(fd); });
}
int SetFlags(int fd, int flags) {
    return Again([&] { return g_calls.setFlags(fd, flags); });
}
int Flock(int fd, int operation) {
    return Again([&] { return g_calls.flock(fd, operation); });
}
int Ftruncate(int fd, off_t length) {
    return Again([&] { return g_calls.ftruncate(fd, length); });
}
int Fallocate(int fd, int mode, off_t offset, off_t length) {
    return Again([&] { return g_calls.fallocate(fd, mode, offset, length); });
}
int Fchmod(int fd, mode_t mode) {
    return Again([&] { return g_calls.fchmod(fd, mode); });
}
int Fchown(int fd, uid_t owner, gid_t group) {
    return Again([&] { return g_calls.fchown(fd, owner, group); });
}
int SetAttribute(int fd, const char* name, const void* value, std::size_t size) {
    return Again([&] { return g_calls.setAttribute(fd, name, value, size); });
}
// Offset and length 0 cover the file to its end. This only starts the writing and does not wait
// for it, so it cannot stand in for Fsync.
int StartWriteback(int fd) {
    return Again([&] { return g_calls.startWriteback(fd); });
}

// Made once: Linux frees the descriptor even when close gives EINTR, and a second call could close
// a file that another thread has since opened under the same number.
int Close(int fd) {
    return g_calls.close(fd);
}
int Fsync(int fd) {
    return g_calls.fsync(fd);
}
int Syncfs(int fd) {
    return g_calls.syncfs(fd);
}
int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return g_calls.linkat(fromFolder, from, toFolder, to, flags);
}
// Made once: repeated after it had taken effect, it would fail with ENOENT, as the old name is
// gone. Linkat would likewise find its new name taken.
int Rename(int fromFolder, const char* from, int toFolder, const char* to) {
    return g_calls.rename(fromFolder, from, toFolder, to);
}
int Unlink(int folder, const char* path) {
    return g_calls.unlink(folder, path);
}
int Duplicate(int fd) {
    return g_calls.duplicate(fd);
}
int MakePipe(int fds[2]) {
    return g_calls.makePipe(fds);
}
int SetPipeSize(int fd, int size) {
    return g_calls.setPipeSize(fd, size);
}
// Made once, as a repeat would start the whole wait again: 1000 ms interrupted after 900 could
// last 1900.
int WaitForInput(int fd, int milliseconds) {
    return g_calls.waitForInput(fd, milliseconds);
}

ssize_t Read(TransferRetry& retry, int fd, void* buffer, std::size_t count) {
    return retry([&] { return g_calls.read(fd, buffer, count); });
}
ssize_t ReadAt(TransferRetry& retry, int fd, void* buffer, std::size_t count, off_t offset) {
    return retry([&] { return g_calls.readAt(fd, buffer, count, offset); });
}
ssize_t Write(TransferRetry& retry, int fd, const void* buffer, std::size_t count) {
    return retry([&] { return g_calls.write(fd, buffer, count); });
}
// On success the kernel moves *inOffset on by the count copied: from 4096, a result of 1000 leaves
// 5096. A failed call leaves it, so a retry starts at the same byte.
ssize_t CopyFileRange(TransferRetry& retry, int in, off_t* inOffset, int out, std::size_t count) {
    return retry([&] { return g_calls.copyFileRange(in, inOffset, out, count); });
}
// EAGAIN does not tell which end would block, so retry has to name both in and out where either
// may be non-blocking, as MakePipe's ends are.
ssize_t Splice(TransferRetry& retry, int in, off_t* inOffset, int out, std::size_t count) {
    return retry([&] { return g_calls.splice(in, inOffset, out, count); });
}

// Has its own loop because failure is a null pointer here, not the -1 that Again compares with.
// The caller owns the result and releases it with acl_free.
acl_t GetAcl(int fd) {
    for (;;) {
        const acl_t acl = g_calls.getAcl(fd);
        if (acl != nullptr || errno != EINTR)
            return acl;
    }
}

} // namespace partwright::sys
