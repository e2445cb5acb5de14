#include "platform/runtime/runtime.h"

#include "platform/base/glib_ptr.h"
#include "tests/runtime/counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tamsy::runtime {
namespace {

using test::Counter;
using test::give_up_after;

TEST(Runtime, EveryWorkerRunsAtOnce)
{
    // Each task waits until all have started: this finishes only when the
    // runtime really runs worker_count() tasks side by side.
    const std::size_t workers = worker_count();
    Counter started;
    Counter finished;
    std::atomic<bool> caller_thread_used { false };
    auto caller = std::this_thread::get_id();
    for (std::size_t i = 0; i < workers; ++i) {
        spawn([&] {
            if (std::this_thread::get_id() == caller)
                caller_thread_used = true;
            started.add();
            started.wait_for(workers);
            finished.add();
        });
    }
    ASSERT_TRUE(finished.wait_for(workers));
    EXPECT_FALSE(caller_thread_used);
}

TEST(Runtime, BlockingJobsDoNotQueueBehindEachOtherOrHoldWorkers)
{
    // More blocking jobs than workers, all held until a task has run: the pool
    // grows past the worker count and leaves the workers free.
    const std::size_t jobs = worker_count() + 48;
    std::mutex mutex;
    std::condition_variable gate_changed;
    bool gate_open = false;
    Counter blocked;
    Counter continued;
    for (std::size_t i = 0; i < jobs; ++i) {
        spawn_blocking(
            [&] {
                blocked.add();
                std::unique_lock lock(mutex);
                gate_changed.wait_for(lock, give_up_after, [&] { return gate_open; });
            },
            [&] { continued.add(); });
    }
    ASSERT_TRUE(blocked.wait_for(jobs));
    Counter task_ran;
    spawn([&] { task_ran.add(); });
    ASSERT_TRUE(task_ran.wait_for(1));
    {
        std::lock_guard lock(mutex);
        gate_open = true;
    }
    gate_changed.notify_all();
    EXPECT_TRUE(continued.wait_for(jobs));
}

TEST(Runtime, ContinuationOfABlockingJobRunsAfterIt)
{
    std::atomic<int> order { 0 };
    Counter done;
    int job_step = -1;
    int then_step = -1;
    spawn_blocking([&] { job_step = order++; }, [&] { then_step = order++; done.add(); });
    ASSERT_TRUE(done.wait_for(1));
    EXPECT_EQ(job_step, 0);
    EXPECT_EQ(then_step, 1);
}

TEST(Runtime, AThrowingJobOrTaskEndsAloneAndTheContinuationRuns)
{
    // Each throw would end the process if it left its thread; the pools must
    // go on, and a throwing job's continuation must still run.
    Counter continued;
    for (int i = 0; i < 3; ++i)
        spawn_blocking([] { throw std::runtime_error("job failed"); }, [&] { continued.add(); });
    ASSERT_TRUE(continued.wait_for(3));

    const std::size_t workers = worker_count();
    for (std::size_t i = 0; i < workers; ++i)
        spawn([] { throw std::runtime_error("task failed"); });
    // Every worker is still there: tasks that wait for each other all finish.
    Counter started;
    Counter finished;
    for (std::size_t i = 0; i < workers; ++i) {
        spawn([&] {
            started.add();
            started.wait_for(workers);
            finished.add();
        });
    }
    EXPECT_TRUE(finished.wait_for(workers));

    Counter ran;
    spawn_blocking([&] { ran.add(); });
    EXPECT_TRUE(ran.wait_for(1));
}

TEST(Runtime, InvokeOnUiRunsOnTheThreadThatIteratesTheDefaultContext)
{
    std::atomic<bool> ran { false };
    std::thread::id ran_on;
    spawn([&] {
        invoke_on_ui([&] {
            ran_on = std::this_thread::get_id();
            ran = true;
        });
    });
    auto deadline = std::chrono::steady_clock::now() + give_up_after;
    while (!ran && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Runtime, PayloadIsFreedWhenTheCallbackNeverRuns)
{
    auto context = tamsy::glib::adopt(g_main_context_new());
    auto payload = std::make_shared<int>(7);
    std::weak_ptr<int> watch = payload;
    bool ran = false;
    invoke_on_context(context.get(), [payload = std::move(payload), &ran] { ran = true; });
    EXPECT_FALSE(watch.expired());
    // Dropping the context destroys its pending source without dispatching it.
    context.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(ran);
}

TEST(Runtime, PayloadIsFreedAfterTheCallbackRan)
{
    auto context = tamsy::glib::adopt(g_main_context_new());
    auto payload = std::make_shared<int>(7);
    std::weak_ptr<int> watch = payload;
    bool ran = false;
    invoke_on_context(context.get(), [payload = std::move(payload), &ran] { ran = true; });
    while (g_main_context_iteration(context.get(), FALSE)) { }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace tamsy::runtime
