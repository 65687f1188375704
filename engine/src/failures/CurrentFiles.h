#pragma once

#include <partwright/Failure.h>

#include <string>

namespace partwright {

// The files an operation reads and writes at the moment. The copy below it
// knows descriptors only; a read or write failure it raises is given the
// name of its file here, for a caller that names it to the user.
struct CurrentFiles {
    std::string reading;
    std::string writing;
};

// Runs work; a read or write failure that names no file is thrown again
// naming the current one.
template <typename Work> auto NamingCurrentFiles(const CurrentFiles& files, Work&& work) {
    try {
        return work();
    } catch (const EReadError& failure) {
        if (!failure.File().empty() || files.reading.empty())
            throw;
        throw EReadError(files.reading, failure.Why());
    } catch (const EWriteError& failure) {
        if (!failure.File().empty() || files.writing.empty())
            throw;
        throw EWriteError(files.writing, failure.Why());
    }
}

} // namespace partwright
