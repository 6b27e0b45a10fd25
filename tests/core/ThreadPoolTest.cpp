// The worker pool: queue order, futures and the exceptions they carry, the stopped-pool error,
// draining on shutdown, concurrent producers and the worker count.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ThreadPool.h"

namespace {

// Called from inside a task: keeps queueing no-ops until the pool refuses, which happens once
// its destructor has set the stop. Returns the refusal's message.
std::string EnqueueUntilStopped(ThreadPool& pool) {
    for (;;) {
        try {
            pool.enqueue([] {});
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        std::this_thread::yield();
    }
}

}  // namespace

TEST(ThreadPool, WorkerCountIsOneFewerThanHardwareThreadsAndAtLeastOne) {
    struct Case {
        unsigned hardware;
        unsigned workers;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{8, 7}, Case{64, 63}}) {
        EXPECT_EQ(WorkerCountFor(c.hardware), c.workers) << "hardware threads " << c.hardware;
    }
    EXPECT_EQ(DefaultWorkerCount(), WorkerCountFor(std::thread::hardware_concurrency()));

    EXPECT_EQ(ThreadPool(3).WorkerCount(), 3u);
    EXPECT_EQ(ThreadPool().WorkerCount(), DefaultWorkerCount());
    // Zero workers would never run a task; the pool keeps one.
    EXPECT_EQ(ThreadPool(0).WorkerCount(), 1u);
}

TEST(ThreadPool, OneWorkerRunsTasksOneAfterAnotherInQueueOrder) {
    ThreadPool pool(WorkerCountFor(2));
    ASSERT_EQ(pool.WorkerCount(), 1u);
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::future<void>> futures;
    for (int i = 0; i < 200; ++i) {
        futures.push_back(pool.enqueue([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        }));
    }
    for (auto& f : futures) f.get();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadPool, FuturesCarryResultsAndArgumentsAreCopiedUnlessWrapped) {
    ThreadPool pool(1);
    // Hold the only worker so that the arguments can be changed before any task runs.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto held = pool.enqueue([opened] { opened.wait(); });

    int value = 1;
    auto copied = pool.enqueue([](int v) { return v * 10; }, value);
    auto referenced = pool.enqueue([](const int& v) { return v * 10; }, std::cref(value));
    int target = 0;
    auto written = pool.enqueue([](int& out, int v) { out = v; }, std::ref(target), 42);
    auto text = pool.enqueue([](const std::string& a, const std::string& b) { return a + b; },
                             std::string("work"), std::string("er"));
    auto unique = pool.enqueue([] { return std::make_unique<int>(7); });
    value = 2;
    gate.set_value();

    held.get();
    EXPECT_EQ(copied.get(), 10);
    EXPECT_EQ(referenced.get(), 20);
    written.get();
    EXPECT_EQ(target, 42);
    EXPECT_EQ(text.get(), "worker");
    EXPECT_EQ(*unique.get(), 7);
}

TEST(ThreadPool, TaskExceptionReachesItsFutureAndTheWorkerLivesOn) {
    ThreadPool pool(1);
    auto failing = pool.enqueue([]() -> int { throw std::logic_error("task failed"); });
    auto failingVoid = pool.enqueue([] { throw 5; });
    auto after = pool.enqueue([] { return std::this_thread::get_id(); });

    try {
        failing.get();
        ADD_FAILURE() << "the task's exception did not reach its future";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "task failed");
    }
    EXPECT_THROW(failingVoid.get(), int);
    // The same single worker runs the next task.
    EXPECT_NE(after.get(), std::this_thread::get_id());
    EXPECT_EQ(pool.enqueue([] { return 3; }).get(), 3);
    EXPECT_EQ(pool.WorkerCount(), 1u);
}

TEST(ThreadPool, EnqueueOnceTheDestructorHasBegunIsRefused) {
    auto pool = std::make_unique<ThreadPool>(1);
    ThreadPool* raw = pool.get();
    std::future<std::string> refusal = pool->enqueue([raw] { return EnqueueUntilStopped(*raw); });
    std::atomic<int> queuedBehind{0};
    for (int i = 0; i < 10; ++i) pool->enqueue([&] { ++queuedBehind; });

    pool.reset();  // sets the stop while the task above is still running

    EXPECT_EQ(refusal.get(), "enqueue on stopped ThreadPool");
    // The tasks queued before the stop all ran.
    EXPECT_EQ(queuedBehind.load(), 10);
}

TEST(ThreadPool, ShutdownDrainsEveryQueuedTask) {
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        std::atomic<int> done{0};
        std::vector<std::future<void>> futures;
        {
            ThreadPool pool(workers);
            // Each worker is busy until the stop is set, so the tasks below are all still queued
            // when the destructor begins.
            for (unsigned w = 0; w < workers; ++w) {
                pool.enqueue([&pool] { EnqueueUntilStopped(pool); });
            }
            for (int i = 0; i < 500; ++i) {
                futures.push_back(pool.enqueue([&done] { ++done; }));
            }
        }
        EXPECT_EQ(done.load(), 500);
        for (auto& f : futures) {
            ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
            f.get();
        }
    }
}

TEST(ThreadPool, ManySmallTasksFromSeveralThreads) {
    ThreadPool pool(4);
    constexpr int kProducers = 6;
    constexpr int kTasksEach = 2000;
    std::atomic<long> sum{0};
    std::vector<std::vector<std::future<int>>> results(kProducers);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kTasksEach; ++i) {
                const int id = p * kTasksEach + i;
                results[p].push_back(pool.enqueue([&sum](int v) { sum += v; return v; }, id));
            }
        });
    }
    for (std::thread& t : producers) t.join();

    long expected = 0;
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(results[p].size(), static_cast<std::size_t>(kTasksEach));
        for (int i = 0; i < kTasksEach; ++i) {
            const int id = p * kTasksEach + i;
            EXPECT_EQ(results[p][i].get(), id);
            expected += id;
        }
    }
    EXPECT_EQ(sum.load(), expected);
}

// One batch must wake every worker it needs: tasks that each wait for all the others to start
// finish only if the whole batch runs at once.
TEST(ThreadPool, BatchWakesEveryWorkerAndKeepsListOrderInItsFutures) {
    ThreadPool pool(4);
    std::mutex mutex;
    std::condition_variable started;
    int count = 0;
    std::vector<std::function<int()>> batch;
    for (int i = 0; i < 4; ++i) {
        batch.emplace_back([&, i] {
            std::unique_lock<std::mutex> lock(mutex);
            ++count;
            started.notify_all();
            if (!started.wait_for(lock, std::chrono::seconds(10), [&] { return count == 4; })) return -1;
            if (i == 2) throw std::logic_error("third task failed");
            return i * 10;
        });
    }
    std::vector<std::future<int>> results = pool.enqueue_batch(std::move(batch));
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].get(), 0);
    EXPECT_EQ(results[1].get(), 10);
    EXPECT_THROW(results[2].get(), std::logic_error);
    EXPECT_EQ(results[3].get(), 30);

    EXPECT_TRUE(pool.enqueue_batch(std::vector<std::function<void()>>{}).empty());

    // A single worker runs a batch in list order, after what was queued before it.
    ThreadPool one(1);
    std::vector<int> order;
    auto first = one.enqueue([&] { order.push_back(-1); });
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < 50; ++i) tasks.emplace_back([&order, i] { order.push_back(i); });
    for (auto& f : one.enqueue_batch(std::move(tasks))) f.get();
    first.get();
    ASSERT_EQ(order.size(), 51u);
    for (int i = 0; i < 51; ++i) EXPECT_EQ(order[i], i - 1);
}
