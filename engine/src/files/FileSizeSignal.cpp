/*
 * Makes a write past the file size limit fail with EFBIG, not kill the process.
 */
#include <partwright/FileSizeSignal.h>

#include <csignal>

namespace partwright {

bool IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

} // namespace partwright
