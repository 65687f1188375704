#pragma once

#include <partwright/CodePages.h>
#include <partwright/Feedback.h>

#include <atomic>
#include <string>

namespace partwright {

struct JoinOptions {
    // When not null, looked at between segments and between pieces of the
    // copy and of its hashing: once it is set, the join drops the file it
    // was writing (the old file of that name stays as it was) and throws
    // Stopped. Once the new file has begun to take its name, the flag no
    // longer undoes the join, which completes and says so. A signal handler
    // may set it.
    const std::atomic<bool>* stop = nullptr;
    // When not null, set as the new file begins to take its name, after the
    // last look at stop: a caller that ends the program at a second signal
    // lets the join finish from there, so that a stop has one outcome. A
    // signal handler may read it.
    std::atomic<bool>* committing = nullptr;
    // Where the recreated file goes: an existing folder; empty, the main
    // file's folder. The segments are sought beside the main file all the
    // same.
    std::string outputFolder{};
    // The code page that a name line written on Windows is read in, beside
    // the line as it stands.
    std::string codePage = kDefaultCodePage;
};

// Recreates the file that the main file fileName names from its segments.
// True after "Complete!"; false after an Error box of its own; other
// failures are thrown (Failure).
bool JoinFile(const std::string& fileName, Feedback& feedback, const JoinOptions& options = {});

// Writes the file that the main file fileName names to output, a descriptor
// open for writing (a pipe, a file, a device), and creates nothing: the set
// is checked first as JoinFile checks it, so that a segment missing stops it
// before a byte is written. With the set's checksum list, each segment is
// compared with the list before any of its bytes go out, and what goes out
// is what was compared: a damaged segment ends it with its Error box, after
// the segments before it. options.outputFolder and options.committing are
// not used. True after "Complete!"; false after an Error box of its own;
// other failures are thrown (Failure), a write to output that fails as
// EWriteError naming no file.
bool JoinToStream(const std::string& fileName, int output, Feedback& feedback,
                  const JoinOptions& options = {});

} // namespace partwright
