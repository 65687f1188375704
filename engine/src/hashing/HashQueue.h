#pragma once

#include "work/Stop.h"
#include "work/WorkerPool.h"

#include <partwright/Cause.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

namespace partwright {

// Thrown by a hash task on a worker that could not have a descriptor or
// memory: the task is done again on the owner's thread, with no worker
// beside it.
struct ShortOfResources {};

// An open that failed for want of a descriptor or of memory, which says
// nothing about the file itself.
inline bool IsShortage(const Cause& cause) {
    return cause.Is(EMFILE) || cause.Is(ENFILE) || cause.Is(ENOMEM);
}

// How many more descriptors this process may open, less a few that its own
// work still needs beside the workers'; a large number where no limit is
// known.
unsigned SpareDescriptors();

// Workers to start for tasks that each hold descriptorsPerTask open: wanted,
// or fewer where the descriptors would run short.
unsigned WorkersWithin(unsigned wanted, unsigned descriptorsPerTask);

// Hash tasks given out in order and taken back in the same order by the
// owner, on up to `wanted` workers, or on the owner's own thread as its
// results are taken where there is one processor or the system grants no
// thread. A worker that lacks a descriptor or memory is no failure of the
// file it hashes: from there on every task runs on the owner's thread, which
// then has all the process's descriptors, and only what fails there fails
// the operation. Whatever unwinds the owner stops the running tasks at their
// next piece.
template <typename Result> class HashQueue {
public:
    // stop: the flag the tasks look at between pieces; alone: the task runs
    // on the owner's thread with no worker beside it, so that no other try
    // could have more.
    using Task = std::function<Result(const StopFlags& stop, bool alone)>;

    // The workers start with the first task, so that the threads that the
    // operation's own copy takes come first.
    HashQueue(unsigned wanted, const std::atomic<bool>* callerStop)
        : m_wanted(wanted), m_callerStop(callerStop) {}
    ~HashQueue() { Stop(); }
    HashQueue(const HashQueue&) = delete;
    HashQueue& operator=(const HashQueue&) = delete;

    // Before the first task, the workers wanted.
    unsigned Workers() const noexcept {
        return m_pool ? m_pool->Size() : m_started ? 1u : std::max(m_wanted, 1u);
    }
    // As many given out as keep every worker busy until the owner asks.
    bool Full() const noexcept { return m_given.size() >= std::size_t{Workers()} * kPerWorker; }
    bool Empty() const noexcept { return m_given.empty(); }

    void Give(Task task) {
        if (!m_started)
            StartWorkers();
        Given given{std::nullopt, std::move(task)};
        if (m_pool)
            given.result = m_pool->Submit([task = given.task, stop = Flags()] {
                // Kept as a value, not thrown through the future, so that
                // the owner alone holds the exception once the task is done.
                Outcome outcome;
                try {
                    outcome.result.emplace(task(stop, false));
                } catch (const ShortOfResources&) {
                    outcome.shortOfResources = true;
                } catch (const std::bad_alloc&) {
                    outcome.shortOfResources = true;
                } catch (...) {
                    outcome.failure = std::current_exception();
                }
                return outcome;
            });
        m_given.push_back(std::move(given));
    }

    // The result of the oldest task given out; throws what it threw.
    Result TakeNext() {
        Given next = std::move(m_given.front());
        m_given.pop_front();
        if (next.result) {
            Outcome outcome = next.result->get();
            if (!outcome.shortOfResources) {
                if (outcome.failure)
                    std::rethrow_exception(outcome.failure);
                return std::move(*outcome.result);
            }
            GoAlone();
        }
        return next.task(Flags(), true);
    }

private:
    static constexpr std::size_t kPerWorker = 2;

    struct Outcome {
        std::optional<Result> result;
        std::exception_ptr failure;
        bool shortOfResources = false;
    };
    struct Given {
        std::optional<std::future<Outcome>> result;
        Task task;
    };

    StopFlags Flags() const noexcept { return StopFlags(m_callerStop, &m_stopping); }

    void StartWorkers() {
        m_started = true;
        // A thread the system will not give (a memory or thread limit) means
        // fewer workers, down to none.
        for (unsigned workers = m_wanted; workers > 1; workers /= 2) {
            try {
                m_pool.emplace(workers);
                return;
            } catch (const NoWorkerThread&) {
            }
        }
    }

    // Stops and joins the workers, dropping what they were given.
    void Stop() noexcept {
        m_stopping = true;
        m_pool.reset();
        m_stopping = false;
    }

    // Every task not yet taken is done again on the owner's thread.
    void GoAlone() noexcept {
        Stop();
        for (auto& given : m_given)
            given.result.reset();
    }

    unsigned m_wanted;
    bool m_started = false;
    const std::atomic<bool>* m_callerStop;
    std::atomic<bool> m_stopping{false};
    std::deque<Given> m_given;
    // Last, so that the workers are joined before what they use goes.
    std::optional<WorkerPool> m_pool;
};

} // namespace partwright
