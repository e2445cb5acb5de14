#pragma once

// What a web view does once its web process has ended (crashed, or ended by
// the system for its memory): it shows its page again; should the process
// keep ending, it goes to the local page instead, so that a page that ends
// its own process cannot loop. Display-free; the shell keeps one per web
// view, on the UI thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace tamsy::webview::detail {

enum class Recovery : uint8_t {
    // Load the address the view showed again.
    ShowAgain,
    // Go to the local origin's root.
    LocalPage,
};

class ProcessRecovery {
public:
    using Clock = std::chrono::steady_clock;

    // The third end within a minute sends the view to the local page, and so
    // does every further one while three lie within a minute.
    static constexpr std::size_t ends_allowed = 3;
    static constexpr Clock::duration period = std::chrono::minutes(1);

    Recovery after_end(Clock::time_point now)
    {
        while (!m_recent.empty() && now - m_recent.front() >= period)
            m_recent.pop_front();
        m_recent.push_back(now);
        if (m_recent.size() > ends_allowed)
            m_recent.pop_front();
        return m_recent.size() >= ends_allowed ? Recovery::LocalPage : Recovery::ShowAgain;
    }

private:
    std::deque<Clock::time_point> m_recent; // at most ends_allowed, oldest first
};

} // namespace tamsy::webview::detail
