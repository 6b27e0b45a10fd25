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

    // Queues every task of the list, in list order, under one lock, then wakes the workers with
    // one call: a caller preempted by the first worker it wakes cannot hold back the rest of the
    // batch. The futures come back in list order; each carries its task's result or exception.
    template <class F>
    auto enqueue_batch(std::vector<F> tasks) -> std::vector<std::future<std::invoke_result_t<F&>>> {
        using R = std::invoke_result_t<F&>;
        std::vector<std::future<R>> results;
        std::vector<std::function<void()>> queued;
        results.reserve(tasks.size());
        queued.reserve(tasks.size());
        for (F& f : tasks) {
            auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
            results.push_back(task->get_future());
            queued.emplace_back([task]() { (*task)(); });
        }
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (m_Stopping) throw std::runtime_error("enqueue on stopped ThreadPool");
            for (auto& task : queued) m_Tasks.push(std::move(task));
        }
        if (results.size() == 1) {
            m_Condition.notify_one();
        } else if (!results.empty()) {
            m_Condition.notify_all();
        }
        return results;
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
