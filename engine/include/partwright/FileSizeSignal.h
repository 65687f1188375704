#pragma once

namespace partwright {

// A write beyond the file size limit (RLIMIT_FSIZE) must fail and be
// reported like a full disk, not end the process: a program that runs the
// operations calls this once, first. False with errno set on failure.
bool IgnoreFileSizeSignal();

} // namespace partwright
