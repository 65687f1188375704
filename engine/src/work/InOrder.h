#pragma once

#include "work/Shortage.h"
#include "work/Stop.h"
#include "work/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <utility>

namespace partwright {

// Work given out in order and taken back in the same order by the thread
// that owns the feedback: a split's segments copied side by side, the
// hashing of a split, of a join and of a check. With several workers the
// tasks run side by side on a pool, two a worker given out and not yet taken
// back, so that the next is there as soon as one ends; with one worker there
// is no thread at all: each task runs on the owner's thread when its result
// is taken, so that a single stream behaves exactly as a plain loop would.
// Where the system gives fewer threads than asked, the work goes on with
// those it gives, down to the owner's thread alone. The workers start with
// the first task (or Start), so that the threads that an operation's own
// copy takes come first.
//
// A task that throws ShortOfResources, or runs out of memory, on a worker is
// no failure of its own: the workers are given up once those running have
// ended, and from there on that task and every one not yet back whole runs
// on the owner's thread, which then has all the process's descriptors; only
// what fails there fails the operation.
//
// Whatever ends early (a failure the owner takes back, or the owner's own
// unwinding) calls Abandon, or leaves it to the destructor: the tasks not
// begun are dropped, the running ones are asked to stop (the flags they are
// given say so: they look at them between their pieces) and waited for, and
// each result that came back all the same goes to leftOver, so that it can
// undo what the task made. What the tasks use must outlive this object.
template <typename Value> class InOrder {
public:
    // stop: the flags to look at between pieces, the caller's and this
    // object's own; alone: the task runs on the owner's thread with no
    // worker beside it, so that no other try could have more.
    using Task = std::function<Value(const StopFlags& stop, bool alone)>;
    // Takes a result that no one will take back.
    using LeftOver = std::function<void(Value&&)>;

    // workers: as many as wanted; stop: the caller's flag, or null.
    InOrder(unsigned workers, const std::atomic<bool>* stop, LeftOver leftOver = {})
        : m_wanted(std::max(workers, 1u)), m_callerStop(stop), m_leftOver(std::move(leftOver)) {}
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;
    ~InOrder() { Abandon(); }

    // Starts the workers, for an owner that must know how many there are
    // before it gives a task; how many there are.
    unsigned Start() {
        if (!m_started) {
            m_started = true;
            if (m_wanted > 1) {
                try {
                    m_pool.emplace(m_wanted);
                } catch (const NoWorkerThread&) {
                    // No thread to be had: every task runs on the owner's.
                }
                // One worker is no work side by side: the tasks run on the
                // owner's thread instead, as a plain loop, which a split
                // that goes on one segment at a time counts on.
                if (m_pool && m_pool->Size() < 2)
                    m_pool.reset();
            }
        }
        return Workers();
    }

    // Before the workers start, those wanted.
    unsigned Workers() const noexcept {
        return m_pool ? m_pool->Size() : m_started ? 1u : m_wanted;
    }
    bool HasRoom() const noexcept { return m_given.size() < kPerWorker * Workers(); }
    bool Empty() const noexcept { return m_given.empty(); }

    void Give(Task task) {
        Start();
        Given given{std::move(task), std::nullopt, std::nullopt};
        if (m_pool)
            given.running = m_pool->Submit([task = given.task, stop = Flags()] {
                // What the task throws is caught on its own thread and comes
                // back as a value, moved out to the owner: so the owner alone
                // ever holds the exception once the task is done, and
                // destroys it. (Thrown through the future, it could be freed
                // by a worker that drops the task's state last, through
                // reference counts that ThreadSanitizer does not see.)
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

    // The result of the oldest task given out, or what it threw.
    Value TakeNext() {
        Given next = std::move(m_given.front());
        m_given.pop_front();
        if (next.running)
            next.done = next.running->get();
        if (next.done && next.done->shortOfResources) {
            GoOnAlone();
            next.done.reset();
        }
        if (!next.done)
            return next.task(Flags(), true);
        if (next.done->failure)
            std::rethrow_exception(next.done->failure);
        return std::move(*next.done->result);
    }

    void Abandon() noexcept {
        m_stopping = true;
        if (m_pool)
            m_pool->DropWaiting();
        while (!m_given.empty()) {
            Given given = std::move(m_given.front());
            m_given.pop_front();
            try {
                if (given.running)
                    given.done = given.running->get();
                // A task that failed undid its own work; one that never
                // began (on this thread, or dropped) made nothing.
                if (given.done && given.done->result && m_leftOver)
                    m_leftOver(std::move(*given.done->result));
            } catch (...) {
                // A dropped task holds a broken promise; what undoing threw
                // leaves the rest to undo all the same.
            }
        }
    }

private:
    static constexpr std::size_t kPerWorker = 2;

    struct Outcome {
        std::optional<Value> result;
        std::exception_ptr failure;
        bool shortOfResources = false;
    };
    struct Given {
        Task task;                                   // kept to be done again alone
        std::optional<std::future<Outcome>> running; // on a worker
        std::optional<Outcome> done;                 // came back from a worker
    };

    StopFlags Flags() const noexcept { return StopFlags(m_callerStop, &m_stopping); }

    // Waits for the running tasks and joins the workers; what came back
    // whole is kept, the rest is done again on the owner's thread.
    void GoOnAlone() {
        m_pool->DropWaiting();
        for (Given& given : m_given) {
            if (!given.running)
                continue;
            try {
                Outcome outcome = given.running->get();
                if (outcome.result)
                    given.done = std::move(outcome);
            } catch (const std::future_error&) {
                // Dropped before it began.
            }
            given.running.reset();
        }
        m_pool.reset();
    }

    unsigned m_wanted;
    bool m_started = false;
    const std::atomic<bool>* m_callerStop;
    std::atomic<bool> m_stopping{false};
    LeftOver m_leftOver;
    std::deque<Given> m_given;
    // Last, so that the workers are joined before what they use goes.
    std::optional<WorkerPool> m_pool;
};

} // namespace partwright
