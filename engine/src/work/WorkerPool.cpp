#include "work/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace partwright {

NoWorkerThread::NoWorkerThread(int errorNumber)
    : Failure("Cannot start a worker thread. " + SystemReason(errorNumber),
              Cause::System(errorNumber)) {}

WorkerPool::WorkerPool(unsigned workers) {
    m_workers.reserve(std::max(workers, 1u));
    for (unsigned i = 0; i < std::max(workers, 1u); ++i) {
        try {
            m_workers.emplace_back([this](std::stop_token stop) { Work(stop); });
        } catch (const std::system_error& failure) {
            // A limit on threads or on memory for their stacks: the work
            // goes on with those there are. With none at all the owner is
            // told.
            if (m_workers.empty())
                throw NoWorkerThread(failure.code().value());
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    DropWaiting();
    for (auto& worker : m_workers)
        worker.request_stop();
    m_workers.clear();
}

void WorkerPool::DropWaiting() {
    // Taken out under the lock and destroyed after it, since destroying a
    // task wakes whoever waits on its future.
    std::deque<std::packaged_task<void()>> dropped;
    const std::lock_guard guard(m_lock);
    dropped.swap(m_tasks);
}

void WorkerPool::Queue(std::packaged_task<void()> task) {
    {
        const std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void WorkerPool::Work(std::stop_token stop) {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock guard(m_lock);
            if (!m_wake.wait(guard, stop, [this] { return !m_tasks.empty(); }))
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Whatever the task throws is kept in its future.
        task();
    }
}

unsigned UsefulWorkers(unsigned most) {
    unsigned processors = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The processors this process may run on, which a container or taskset
    // may hold below those the machine has.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = static_cast<unsigned>(CPU_COUNT(&allowed));
    if (processors == 0)
        processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, std::max(most, 1u));
}

} // namespace partwright
