#pragma once

#include <partwright/Cause.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace partwright {

// A failure that an operation does not handle itself: it ends the operation
// and reaches the caller's general failure report with its message text. A
// caller that says more than the text (a program naming the file and the
// reason its own way) finds the file and the cause here too.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
    const char* Message() const noexcept { return what(); }

    // The file it concerns, made absolute as the message shows it; empty
    // when it concerns no one file.
    const std::string& File() const noexcept { return m_file; }
    // Why, where that is known.
    const Cause& Why() const noexcept { return m_cause; }

protected:
    Failure(const std::string& message, std::string fullPath, Cause cause)
        : std::runtime_error(message), m_file(std::move(fullPath)), m_cause(cause) {}
    explicit Failure(const std::string& message, Cause cause)
        : std::runtime_error(message), m_cause(cause) {}

private:
    std::string m_file;
    Cause m_cause;
};

// "Cannot open file "<full path>". <cause>"
class EFOpenError : public Failure {
public:
    EFOpenError(const std::string& path, Cause cause);
    EFOpenError(const std::string& path, int errorNumber)
        : EFOpenError(path, Cause::System(errorNumber)) {}
};

// "Cannot create file "<full path>". <cause>"
class EFCreateError : public Failure {
public:
    EFCreateError(const std::string& path, Cause cause);
    EFCreateError(const std::string& path, int errorNumber)
        : EFCreateError(path, Cause::System(errorNumber)) {}
};

// "Stream write error": fewer bytes stored than asked, as on a full disk.
class EWriteError : public Failure {
public:
    EWriteError() : Failure("Stream write error") {}
    explicit EWriteError(Cause cause) : Failure("Stream write error", cause) {}
    // The same text; File() then names the file that could not be written.
    EWriteError(const std::string& path, Cause cause);
};

// "Stream read error": a read failed or the file ended before its size.
class EReadError : public Failure {
public:
    EReadError() : Failure("Stream read error") {}
    explicit EReadError(Cause cause) : Failure("Stream read error", cause) {}
    // The same text; File() then names the file that could not be read.
    EReadError(const std::string& path, Cause cause);
};

// "Out of memory"
class EOutOfMemory : public Failure {
public:
    EOutOfMemory() : Failure("Out of memory") {}
};

// The caller asked the operation to stop (its options' stop flag). It has
// removed what it was writing and leaves no new main file and no recreated
// file behind.
class Stopped : public Failure {
public:
    Stopped() : Failure("Stopped") {}
};

// The text of the failure being handled, for a general failure report: a
// Failure's message, "Out of memory" for memory that could not be had, any
// other standard exception's what(), else "Unknown failure". Call it only
// inside a catch block.
std::string CurrentFailureText();

} // namespace partwright
