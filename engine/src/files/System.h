#pragma once

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

namespace partwright {
class TransferRetry;
}

namespace partwright::sys {

// Every system call the engine makes goes through this table, so that a test
// can make one of them fail (EINTR, a full disk, a short write, a read error)
// and restore it afterwards. The entries keep the calls' own conventions:
// -1 with errno set on failure.
struct Calls {
    // folder: a folder's descriptor that a relative path starts from, or
    // AT_FDCWD.
    int (*open)(int folder, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    // fcntl F_DUPFD_CLOEXEC: a second descriptor of the same open file,
    // which holds its locks as long as either is open.
    int (*duplicate)(int fd);
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    // pread: reads at offset, leaving the file's own offset as it is, so
    // that threads can read one file side by side.
    ssize_t (*readAt)(int fd, void* buffer, std::size_t count, off_t offset);
    // preadv2 with RWF_NOWAIT: reads at offset only what the page cache
    // holds, failing with EAGAIN where the disk would have to be read.
    ssize_t (*readCachedAt)(int fd, void* buffer, std::size_t count, off_t offset);
    ssize_t (*write)(int fd, const void* buffer, std::size_t count);
    // Copies from in to out's file offset, advancing it. inOffset null: from
    // in's file offset, advancing it; else from *inOffset, advancing that and
    // leaving in's own offset as it is.
    ssize_t (*copyFileRange)(int in, off_t* inOffset, int out, std::size_t count);
    // A pipe whose ends do not block, closed on exec: fds[0] reads.
    int (*makePipe)(int fds[2]);
    // Sets a pipe's capacity; gives the capacity it got.
    int (*setPipeSize)(int fd, int size);
    // splice: moves up to count bytes from in to out, one of them a pipe,
    // at the file's offset, advancing it; or, for a file in, from *inOffset
    // as copyFileRange does.
    ssize_t (*splice)(int in, off_t* inOffset, int out, std::size_t count);
    // poll for POLLIN: waits up to milliseconds until fd has bytes to read
    // or its end; 0 when the time ran out.
    int (*waitForInput)(int fd, int milliseconds);
    // The magic number of the file system that holds fd (statfs f_type).
    int (*fileSystemType)(int fd, long* type);
    // The free blocks and files of the file system that holds fd (fstatvfs).
    int (*fileSystemRoom)(int fd, struct statvfs* room);
    int (*fstat)(int fd, struct stat* status);
    // fstatat: path relative to folder (or AT_FDCWD); flags 0 follows a link.
    int (*statAt)(int folder, const char* path, struct stat* status, int flags);
    // readlinkat of a symbolic link opened with O_PATH | O_NOFOLLOW: the
    // length of its target (not ended by a NUL), or -1 with errno.
    ssize_t (*readLink)(int link, char* buffer, std::size_t size);
    // ioctl FS_IOC_GETFLAGS: the file's inode flags (FS_IMMUTABLE_FL...).
    int (*getInodeFlags)(int fd, int* flags);
    // acl_get_fd: the file's access ACL (made from its mode where it has
    // none), to be freed with acl_free; null with errno on failure.
    acl_t (*getAcl)(int fd);
    // Whether the effective user may access path, relative to folder (or
    // AT_FDCWD), in mode (W_OK...).
    int (*access)(int folder, const char* path, int mode);
    // fcntl F_GETFL and F_SETFL.
    int (*getFlags)(int fd);
    int (*setFlags)(int fd, int flags);
    int (*flock)(int fd, int operation);
    int (*ftruncate)(int fd, off_t length);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    int (*fchmod)(int fd, mode_t mode);
    // fchown; -1 leaves the owner or the group as it is.
    int (*fchown)(int fd, uid_t owner, gid_t group);
    // The extended attributes of a file: flistxattr, fgetxattr, fsetxattr.
    ssize_t (*listAttributes)(int fd, char* names, std::size_t size);
    ssize_t (*getAttribute)(int fd, const char* name, void* value, std::size_t size);
    int (*setAttribute)(int fd, const char* name, const void* value, std::size_t size);
    int (*fsync)(int fd);
    // Starts writing a file's changed pages to the disk without waiting.
    int (*startWriteback)(int fd);
    int (*syncfs)(int fd);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*rename)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*unlink)(int folder, const char* path);
    // The longest name that fd's file system takes in a folder (statfs
    // f_namelen).
    int (*longestName)(int fd, long* length);
};

// The table in use.
Calls& System();

// The real calls, for a test to restore an entry it replaced.
const Calls& RealSystem();

// The calls as the engine makes them: each through the table, under the
// retry rule decided for it here, once. Results are the calls' own.

// Again after EINTR: a call that asks and changes nothing, or that sets a
// state that a second call sets the same, is as good made twice as once;
// on a network or FUSE file system a signal may interrupt any of them.
int Open(int folder, const char* path, int flags, mode_t mode);
int Fstat(int fd, struct stat* status);
int StatAt(int folder, const char* path, struct stat* status, int flags);
ssize_t ReadLink(int link, char* buffer, std::size_t size);
int Access(int folder, const char* path, int mode);
int FileSystemType(int fd, long* type);
int FileSystemRoom(int fd, struct statvfs* room);
int LongestName(int fd, long* length);
int GetInodeFlags(int fd, int* flags);
acl_t GetAcl(int fd);
ssize_t ListAttributes(int fd, char* names, std::size_t size);
ssize_t GetAttribute(int fd, const char* name, void* value, std::size_t size);
// A byte at offset from the page cache only; EAGAIN is the answer that the
// disk would have to be read, not a call to make again.
ssize_t ReadCachedAt(int fd, void* buffer, std::size_t count, off_t offset);
int GetFlags(int fd);
int SetFlags(int fd, int flags);
int Flock(int fd, int operation);
int Ftruncate(int fd, off_t length);
int Fallocate(int fd, int mode, off_t offset, off_t length);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t owner, gid_t group);
int SetAttribute(int fd, const char* name, const void* value, std::size_t size);
int StartWriteback(int fd);

// Once, whatever the failure.
// Linux frees the descriptor even when close is interrupted: a second close
// could close one that another thread has just been given.
int Close(int fd);
// A flush that failed may have dropped the pages' error state with them: a
// second call could report success for data that never reached the disk.
int Fsync(int fd);
int Syncfs(int fd);
// A change of names may have been done by a network file system's server
// before the signal came: a second call would fail against the first's
// result (EEXIST, ENOENT).
int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
int Rename(int fromFolder, const char* from, int toFolder, const char* to);
int Unlink(int folder, const char* path);
// These never wait, so no signal interrupts them.
int Duplicate(int fd);
int MakePipe(int fds[2]);
int SetPipeSize(int fd, int size);
// A wait that a signal ends goes back to its caller, who looks at the stop
// flags before waiting again.
int WaitForInput(int fd, int milliseconds);

// Through retry, the one rule for the calls that move data: again after
// EINTR, and after EAGAIN once the descriptors block (TransferRetry).
ssize_t Read(TransferRetry& retry, int fd, void* buffer, std::size_t count);
ssize_t ReadAt(TransferRetry& retry, int fd, void* buffer, std::size_t count, off_t offset);
ssize_t Write(TransferRetry& retry, int fd, const void* buffer, std::size_t count);
ssize_t CopyFileRange(TransferRetry& retry, int in, off_t* inOffset, int out, std::size_t count);
ssize_t Splice(TransferRetry& retry, int in, off_t* inOffset, int out, std::size_t count);

} // namespace partwright::sys
