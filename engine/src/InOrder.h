#pragma once

#include "WorkerPool.h"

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
// loop would.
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
        if (workers > 1)
            m_pool.emplace(workers);
    }
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;
    ~InOrder() { Abandon(); }

    unsigned Workers() const noexcept { return m_pool ? m_pool->Size() : 1u; }
    bool HasRoom() const noexcept { return m_given.size() < (m_pool ? m_ahead : 1); }
    bool Empty() const noexcept { return m_given.empty(); }

    template <typename Task> void Give(Task task) {
        static_assert(std::is_same_v<std::invoke_result_t<Task&>, Result>);
        if (m_pool)
            m_given.push_back(m_pool->Submit(std::move(task)));
        else
            m_given.push_back(std::async(std::launch::deferred, std::move(task)));
    }

    // The result of the oldest task given out, or what it threw.
    Result TakeNext() {
        std::future<Result> next = std::move(m_given.front());
        m_given.pop_front();
        return next.get();
    }

    void Abandon() noexcept {
        m_stopping = true;
        if (m_pool)
            m_pool->DropWaiting();
        while (!m_given.empty()) {
            std::future<Result> given = std::move(m_given.front());
            m_given.pop_front();
            // A task that never began (dropped, or deferred on this thread)
            // made nothing.
            if (given.wait_for(std::chrono::seconds(0)) == std::future_status::deferred)
                continue;
            try {
                m_leftOver(given.get());
            } catch (...) {
                // A task that failed undid its own work; a dropped one holds
                // a broken promise.
            }
        }
    }

private:
    std::size_t m_ahead;
    std::atomic<bool>& m_stopping;
    LeftOver m_leftOver;
    std::deque<std::future<Result>> m_given;
    // Last, so that the workers are joined before what they use goes.
    std::optional<WorkerPool> m_pool;
};

} // namespace partwright
