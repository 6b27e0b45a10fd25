// The engine's only source of worker threads: one FIFO queue under one mutex and one condition
// variable. enqueue() hands back the task's future; tasks queued before destruction still run.
#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// Worker count derived from the machine: one fewer than the hardware threads, and never below 1
// (a reported 0 or 1 would otherwise give four billion or zero workers).
unsigned WorkerCountFor(unsigned hardwareThreads);
unsigned DefaultWorkerCount();

class ThreadPool {
public:
    explicit ThreadPool(unsigned workers = DefaultWorkerCount());
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    template <class F, class... Args>
    auto enqueue(F&& f, Args&&... args) -> std::future<std::invoke_result_t<F, Args...>> {
        using R = std::invoke_result_t<F, Args...>;
        auto task = std::make_shared<std::packaged_task<R()>>(
            std::bind(std::forward<F>(f), std::forward<Args>(args)...));
        std::future<R> result = task->get_future();
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (m_Stopping) throw std::runtime_error("enqueue on stopped ThreadPool");
            m_Tasks.emplace([task]() { (*task)(); });
        }
        m_Condition.notify_one();
        return result;
    }

    std::size_t WorkerCount() const { return m_Workers.size(); }

private:
    void WorkerLoop();

    std::vector<std::thread> m_Workers;
    std::queue<std::function<void()>> m_Tasks;
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Stopping = false;
};
