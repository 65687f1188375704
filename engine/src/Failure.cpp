#include <partwright/Failure.h>
#include <partwright/Paths.h>

#include <string.h>

namespace partwright {

namespace {

std::string FileFailureText(const char* what, const std::string& path, const std::string& reason) {
    return std::string(what) + " \"" + FullPath(path) + "\". " + reason;
}

} // namespace

EFOpenError::EFOpenError(const std::string& path, int errorNumber)
    : EFOpenError(path, SystemReason(errorNumber)) {}

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : Failure(FileFailureText("Cannot open file", path, reason)) {}

EFCreateError::EFCreateError(const std::string& path, int errorNumber)
    : EFCreateError(path, SystemReason(errorNumber)) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : Failure(FileFailureText("Cannot create file", path, reason)) {}

std::string SystemReason(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of buffer.
    std::string reason = ::strerror_r(errorNumber, buffer, sizeof buffer);
    while (!reason.empty()) {
        const unsigned char last = static_cast<unsigned char>(reason.back());
        if (last > ' ' && last != '.' && last != 127)
            break;
        reason.pop_back();
    }
    return reason;
}

} // namespace partwright
