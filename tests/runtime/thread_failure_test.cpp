// The blocking pool when no thread can be created: a job that cannot start
// fails without ending the process, one that a running thread can take waits
// for it, and the pool grows again once threads can be had.

#include "platform/runtime/runtime.h"
#include "tests/runtime/counter.h"
#include "tests/support/thread_creation_failure.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tamsy::runtime {
namespace {

using test::Counter;

// One test, in this order: the first step needs a pool without any thread,
// which only a fresh process has.
TEST(RuntimeWithoutNewThreads, BlockingJobsFailOrWaitAndThePoolRecovers)
{
    // The workers start with the runtime, before threads are refused.
    ASSERT_GT(worker_count(), 0u);

    {
        // No blocking thread yet, and none can be made: the job fails at
        // once and its continuation goes on.
        test::RefuseNewThreads refuse;
        std::atomic<bool> job_ran { false };
        Counter continued;
        spawn_blocking([&] { job_ran = true; }, [&] { continued.add(); });
        ASSERT_TRUE(continued.wait_for(1));
        EXPECT_FALSE(job_ran);
        EXPECT_GE(refuse.refused(), 1);
    }

    // One blocking thread that is busy until the gate opens.
    Counter holding;
    Counter gate;
    Counter first_done;
    spawn_blocking(
        [&] {
            holding.add();
            gate.wait_for(1);
        },
        [&] { first_done.add(); });
    ASSERT_TRUE(holding.wait_for(1));
    {
        // A second job finds no thread to be had; it waits for the busy one.
        test::RefuseNewThreads refuse;
        std::atomic<bool> second_ran { false };
        Counter second_done;
        spawn_blocking([&] { second_ran = true; }, [&] { second_done.add(); });
        EXPECT_GE(refuse.refused(), 1);
        gate.add();
        ASSERT_TRUE(second_done.wait_for(1));
        EXPECT_TRUE(second_ran);
        ASSERT_TRUE(first_done.wait_for(1));
    }

    // Threads can be had again: two jobs that wait for each other both run,
    // so the pool has grown past its one thread.
    Counter a_started;
    Counter b_started;
    Counter finished;
    spawn_blocking([&] { a_started.add(); b_started.wait_for(1); }, [&] { finished.add(); });
    spawn_blocking([&] { b_started.add(); a_started.wait_for(1); }, [&] { finished.add(); });
    EXPECT_TRUE(finished.wait_for(2));
}

} // namespace
} // namespace tamsy::runtime
