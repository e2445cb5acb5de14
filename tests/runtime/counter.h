#pragma once

// A count that the runtime tests' threads raise and wait on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tamsy::test {

// Guards the tests against hanging when the runtime is broken; no test relies
// on it for timing.
inline constexpr auto give_up_after = std::chrono::seconds(60);

class Counter {
public:
    // Notifies under the lock: a waiter that sees the count may destroy the
    // counter at once, which must not happen while this is still notifying.
    void add()
    {
        std::lock_guard lock(m_mutex);
        ++m_value;
        m_changed.notify_all();
    }
    // False when the count is still below `value` after give_up_after.
    bool wait_for(std::size_t value)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, give_up_after, [&] { return m_value >= value; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_value { 0 };
};

} // namespace tamsy::test
