#pragma once

#include <stdexcept>
#include <string>

namespace partwright {

// A failure that an operation does not handle itself: it ends the operation
// and reaches the caller's general failure report with its message text.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
    const char* Message() const noexcept { return what(); }
};

// "Cannot open file "<full path>". <system reason>"
class EFOpenError : public Failure {
public:
    EFOpenError(const std::string& path, int errorNumber);
    EFOpenError(const std::string& path, const std::string& reason);
};

// "Cannot create file "<full path>". <system reason>"
class EFCreateError : public Failure {
public:
    EFCreateError(const std::string& path, int errorNumber);
    EFCreateError(const std::string& path, const std::string& reason);
};

// "Stream write error": fewer bytes stored than asked, as on a full disk.
class EWriteError : public Failure {
public:
    EWriteError() : Failure("Stream write error") {}
};

// "Stream read error": a read failed or the file ended before its size.
class EReadError : public Failure {
public:
    EReadError() : Failure("Stream read error") {}
};

// "Out of memory"
class EOutOfMemory : public Failure {
public:
    EOutOfMemory() : Failure("Out of memory") {}
};

// The text of the failure being handled, for a general failure report: a
// Failure's message, "Out of memory" for memory that could not be had, any
// other standard exception's what(), else "Unknown failure". Call it only
// inside a catch block.
std::string CurrentFailureText();

// The system's description of an error number, with trailing blanks, control
// characters and full stops removed.
std::string SystemReason(int errorNumber);

} // namespace partwright
