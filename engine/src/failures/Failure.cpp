/*
 * Builds the failures that name a file, and turns a caught exception into text. Open and create
 * failures put path and cause into the message itself; read and write failures keep a short
 * message and carry both beside it.
 */
#include <partwright/Failure.h>
#include <partwright/Paths.h>

#include <exception>
#include <new>

namespace partwright {

namespace {

std::string FileFailureText(const char* what, const std::string& fullPath, const Cause& cause) {
    return std::string(what) + " \"" + fullPath + "\". " + cause.Text();
}

} // namespace

EFOpenError::EFOpenError(const std::string& path, Cause cause)
    : Failure(FileFailureText("Cannot open file", FullPath(path), cause), FullPath(path), cause) {}

EFCreateError::EFCreateError(const std::string& path, Cause cause)
    : Failure(FileFailureText("Cannot create file", FullPath(path), cause), FullPath(path), cause) {
}

EWriteError::EWriteError(const std::string& path, Cause cause)
    : Failure("Stream write error", FullPath(path), cause) {}

EReadError::EReadError(const std::string& path, Cause cause)
    : Failure("Stream read error", FullPath(path), cause) {}

std::string CurrentFailureText() {
    try {
        // Call this only while an exception is being handled: with none, the bare throw ends the
        // program.
        throw;
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, its base, which would give the library's own wording.
        return EOutOfMemory().Message();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "Unknown failure";
    }
}

} // namespace partwright
