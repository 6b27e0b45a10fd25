/*
 * Each worker sleeps until there is a task or a stop, takes the oldest task under the mutex and
 * runs it unlocked, so tasks overlap and may queue more work. The destructor raises the stop flag,
 * wakes the workers and joins them once the queue has drained.
 */
#include "core/ThreadPool.h"

unsigned WorkerCountFor(unsigned hardwareThreads) {
    return hardwareThreads > 1 ? hardwareThreads - 1 : 1u;
}

unsigned DefaultWorkerCount() { return WorkerCountFor(std::thread::hardware_concurrency()); }

ThreadPool::ThreadPool(unsigned workers) {
    if (workers == 0) workers = 1;
    m_Workers.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) m_Workers.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        // Set under the mutex, or a worker between testing the condition and sleeping would miss
        // the wake-up.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Condition.notify_all();
    for (std::thread& worker : m_Workers) worker.join();
}

void ThreadPool::WorkerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Condition.wait(lock, [this] { return m_Stopping || !m_Tasks.empty(); });
            if (m_Stopping && m_Tasks.empty()) return;
            task = std::move(m_Tasks.front());
            m_Tasks.pop();
        }
        // The packaged task keeps any exception in its future; nothing reaches this thread.
        task();
    }
}
