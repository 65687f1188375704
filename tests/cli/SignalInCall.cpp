// Preloaded into partwright-cli by the tests: the call that
// PARTWRIGHT_TEST_SIGNAL_IN names ("renameat" or "fsync") raises SIGINT once,
// right after the real call has done its work, so that a stop falls at that
// very instant of the run.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool RaiseOnce(const char* call) {
    static bool raised = false;
    const char* wanted = getenv("PARTWRIGHT_TEST_SIGNAL_IN");
    if (raised || wanted == nullptr || strcmp(wanted, call) != 0)
        return false;
    raised = true;
    raise(SIGINT);
    return true;
}

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = real(fromFolder, from, toFolder, to);
    RaiseOnce("renameat");
    return result;
}

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    const int result = real(fd);
    RaiseOnce("fsync");
    return result;
}
