// Preloaded into partwright-cli by the tests, so that a signal falls at one
// exact instant of a run: the calls that PARTWRIGHT_TEST_SIGNAL_IN names
// (a comma-separated list of renameat, fsync, copy_file_range, write) are
// counted, and the one that PARTWRIGHT_TEST_SIGNAL_AT numbers (1 unless set)
// raises PARTWRIGHT_TEST_SIGNAL (INT unless set, or STOP) once the real call
// has done its work, PARTWRIGHT_TEST_SIGNAL_TIMES times (1 unless set), as a
// user who presses Ctrl-C twice.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include <atomic>
#include <string>

namespace {

std::atomic<long> g_counted{0};

void Counted(const char* call) {
    const char* wanted = getenv("PARTWRIGHT_TEST_SIGNAL_IN");
    if (wanted == nullptr ||
        ("," + std::string(wanted) + ",").find("," + std::string(call) + ",") == std::string::npos)
        return;
    const char* at = getenv("PARTWRIGHT_TEST_SIGNAL_AT");
    if (++g_counted != (at != nullptr ? atol(at) : 1))
        return;
    const char* which = getenv("PARTWRIGHT_TEST_SIGNAL");
    const char* times = getenv("PARTWRIGHT_TEST_SIGNAL_TIMES");
    for (long each = times != nullptr ? atol(times) : 1; each > 0; --each)
        raise(which != nullptr && strcmp(which, "STOP") == 0 ? SIGSTOP : SIGINT);
}

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = real(fromFolder, from, toFolder, to);
    Counted("renameat");
    return result;
}

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    const int result = real(fd);
    Counted("fsync");
    return result;
}

extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset,
                                   size_t count, unsigned flags) {
    static const auto real =
        Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    const ssize_t result = real(in, inOffset, out, outOffset, count, flags);
    Counted("copy_file_range");
    return result;
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t result = real(fd, buffer, count);
    Counted("write");
    return result;
}
