#pragma once

#include <partwright/Failure.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace partwright {

// Not one worker thread could be started (a limit on threads or on memory
// for their stacks): "Cannot start a worker thread. <reason>".
class NoWorkerThread : public Failure {
public:
    explicit NoWorkerThread(int errorNumber);
};

// Worker threads that one operation owns, for work that may run side by side
// (copying segments, hashing them). Tasks begin in the order they were
// queued; each one's result, or the exception it threw, comes back through
// its future, so the owner takes results back in its own order. Workers never
// report to the user: the owner does.
class WorkerPool {
public:
    // workers (at least one), or as many of them as the system gives
    // threads for (Size()). Throws NoWorkerThread when it gives none.
    explicit WorkerPool(unsigned workers);
    // Drops the tasks not yet begun (their futures then hold a broken
    // promise), waits for the running ones and joins every worker, also while
    // a failure unwinds the owner.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Size() const noexcept { return static_cast<unsigned>(m_workers.size()); }

    // Drops the tasks not yet begun, whose futures then hold a broken
    // promise; the running ones go on.
    void DropWaiting();

    template <typename Task> std::future<std::invoke_result_t<Task&>> Submit(Task task) {
        std::packaged_task<std::invoke_result_t<Task&>()> job(std::move(task));
        auto result = job.get_future();
        Queue(std::packaged_task<void()>([job = std::move(job)]() mutable { job(); }));
        return result;
    }

private:
    void Queue(std::packaged_task<void()> task);
    void Work(std::stop_token stop);

    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::packaged_task<void()>> m_tasks;
    // Last, so that the workers stop and are joined before what they use goes.
    std::vector<std::jthread> m_workers;
};

// How many workers may run at once here: the processors this process may
// use, at least 1 and at most most.
unsigned UsefulWorkers(unsigned most);

} // namespace partwright
