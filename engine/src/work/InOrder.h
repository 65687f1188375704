#pragma once

#include "work/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <optional>
#include <type_traits>
#include <utility>

namespace partwright {

// Work given out in order and taken back in the same order by the thread
// that owns the feedback. With several workers the tasks run side by side on
// a pool, at most `ahead` of them given out and not yet taken back; with one
// worker there is no thread at all: each task runs on the owner's thread when
// its result is taken, so that a single stream behaves exactly as a plain
// loop would. Where the system gives fewer threads than asked, the work goes
// on with those it gives, down to the owner's thread alone.
//
// Whatever ends early (a failure the owner takes back, or the owner's own
// unwinding) calls Abandon, or leaves it to the destructor: the tasks not
// begun are dropped, the running ones are asked to stop (stopping is set:
// the tasks look at it between their pieces) and waited for, and each result
// that came back all the same goes to leftOver, so that it can undo what the
// task made. What the tasks use must outlive this object.
template <typename Result, typename LeftOver> class InOrder {
public:
    InOrder(unsigned workers, std::size_t ahead, std::atomic<bool>& stopping, LeftOver leftOver)
        : m_ahead(std::max<std::size_t>(ahead, 1)), m_stopping(stopping),
          m_leftOver(std::move(leftOver)) {
        if (workers > 1) {
            try {
                m_pool.emplace(workers);
            } catch (const NoWorkerThread&) {
                // No thread to be had: every task runs on the owner's.
            }
            if (m_pool && m_pool->Size() < 2)
                m_pool.reset(); // one worker beside an idle owner gains nothing
        }
    }
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;
    ~InOrder() { Abandon(); }

    unsigned Workers() const noexcept { return m_pool ? m_pool->Size() : 1u; }
    bool HasRoom() const noexcept { return m_given.size() < (m_pool ? m_ahead : 1); }
    bool Empty() const noexcept { return m_given.empty(); }

    template <typename Task> void Give(Task task) {
        static_assert(std::is_same_v<std::invoke_result_t<Task&>, Result>);
        // What the task throws is caught on its own thread and comes back as
        // a value, moved out to the owner: so the owner alone ever holds the
        // exception once the task is done, and destroys it. (Thrown through
        // the future, it could be freed by a worker that drops the task's
        // state last, through reference counts that ThreadSanitizer does not
        // see.)
        auto caught = [task = std::move(task)]() mutable {
            Outcome outcome;
            try {
                outcome.result.emplace(task());
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            return outcome;
        };
        if (m_pool)
            m_given.push_back(m_pool->Submit(std::move(caught)));
        else
            m_given.push_back(std::async(std::launch::deferred, std::move(caught)));
    }

    // The result of the oldest task given out, or what it threw.
    Result TakeNext() {
        Outcome next = Take();
        if (next.failure)
            std::rethrow_exception(next.failure);
        return std::move(*next.result);
    }

    void Abandon() noexcept {
        m_stopping = true;
        if (m_pool)
            m_pool->DropWaiting();
        while (!m_given.empty()) {
            // A task that never began (deferred on this thread) made nothing.
            if (m_given.front().wait_for(std::chrono::seconds(0)) ==
                std::future_status::deferred) {
                m_given.pop_front();
                continue;
            }
            try {
                Outcome given = Take();
                // A task that failed undid its own work.
                if (given.result)
                    m_leftOver(std::move(*given.result));
            } catch (...) {
                // A dropped task holds a broken promise; what undoing threw
                // leaves the rest to undo all the same.
            }
        }
    }

private:
    struct Outcome {
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    Outcome Take() {
        std::future<Outcome> next = std::move(m_given.front());
        m_given.pop_front();
        return next.get();
    }

    std::size_t m_ahead;
    std::atomic<bool>& m_stopping;
    LeftOver m_leftOver;
    std::deque<std::future<Outcome>> m_given;
    // Last, so that the workers are joined before what they use goes.
    std::optional<WorkerPool> m_pool;
};

} // namespace partwright
