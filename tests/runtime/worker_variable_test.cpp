#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tamsy::runtime {
namespace {

// ctest starts this binary with TAMSY_RUNTIME_WORKERS=3.
TEST(RuntimeWorkerVariable, SetsTheWorkerCount)
{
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
