#include "EngineCalls.h"

#include <partwright/Failure.h>
#include <partwright/Operations.h>

#include <signal.h>
#include <sys/resource.h>

#include <new>
#include <stdexcept>

namespace faults {

std::ostream& operator<<(std::ostream& stream, const Ending& ending) {
    if (!ending.returned)
        return stream << "threw \"" << ending.failure << "\"";
    return stream << "returned " << (ending.result ? "true" : "false");
}

namespace {

template <typename Operation> Ending Call(Operation operation) {
    Ending ending;
    try {
        ending.result = operation();
        ending.returned = true;
    } catch (const partwright::Failure& failure) {
        ending.failure = failure.Message();
    } catch (const std::bad_alloc&) {
        ending.failure = "Out of memory";
    } catch (const std::exception& other) {
        ending.failure = std::string("not a Failure: ") + other.what();
    }
    return ending;
}

} // namespace

Ending CallSplit(const std::string& fileName, std::int32_t segmentSize,
                 RecordingFeedback& feedback) {
    return Call([&] { return partwright::SplitFile(fileName, segmentSize, feedback); });
}

Ending CallJoin(const std::string& fileName, RecordingFeedback& feedback) {
    return Call([&] { return partwright::JoinFile(fileName, feedback); });
}

ScopedFileSizeLimit::ScopedFileSizeLimit(long long bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("getrlimit failed");
    m_old = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("setrlimit failed");
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_old);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, m_oldHandler);
}

} // namespace faults
