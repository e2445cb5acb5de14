#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tamsy::runtime {
namespace {

// The only test of this program: nothing uses the runtime before it.
TEST(RuntimeWorkerCount, IsSetBeforeFirstUseAndFixedAfterIt)
{
    EXPECT_FALSE(set_worker_count(0));
    EXPECT_TRUE(set_worker_count(5));
    // The last count asked for before first use counts.
    EXPECT_TRUE(set_worker_count(3));
    EXPECT_EQ(worker_count(), 3u);
    EXPECT_FALSE(set_worker_count(4));
    EXPECT_EQ(worker_count(), 3u);

    // Three tasks that wait for each other all finish.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int finished = 0;
    for (int i = 0; i < 3; ++i) {
        spawn([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return started == 3; });
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished == 3; }));
}

} // namespace
} // namespace tamsy::runtime
