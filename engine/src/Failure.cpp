/*
 * Builds the texts of failures: an errno becomes the system's reason, trimmed at its end, which
 * then follows the failed action and the file's full path in one message.
 */
#include "Reason.h"

#include <partwright/Failure.h>
#include <partwright/Paths.h>

#include <string.h>

#include <exception>
#include <new>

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

// Rethrows the exception being handled to sort it by type, so call it only while one is being
// handled: otherwise the bare throw ends the program. bad_alloc is caught first because it is a
// std::exception too.
std::string CurrentFailureText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return EOutOfMemory().Message();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "Unknown failure";
    }
}

std::string TrimmedReason(std::string_view text) {
    while (!text.empty()) {
        // Unsigned, so that the bytes of a UTF-8 letter, which lie above 127, do not compare as
        // negative and get cut: "Disk full. " becomes "Disk full", while a final "é" stays.
        const unsigned char last = static_cast<unsigned char>(text.back());
        if (last > ' ' && last != '.' && last != 127)
            break;
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string SystemReason(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of buffer.
    return TrimmedReason(::strerror_r(errorNumber, buffer, sizeof buffer));
}

} // namespace partwright
