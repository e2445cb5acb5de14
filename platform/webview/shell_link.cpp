#include "platform/webview/shell_link.h"

#include "platform/runtime/runtime.h"

namespace tamsy::webview::detail {

ShellLink::ShellLink(Shell& shell)
    : m_ui_thread(std::this_thread::get_id())
    , m_shell(&shell)
{
}

bool ShellLink::post(std::function<void(Shell&)> job)
{
    if (on_ui_thread()) {
        if (!m_shell)
            return false;
        job(*m_shell);
        return true;
    }
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_shell)
            return false;
        m_queue.push_back(std::move(job));
        schedule = !m_scheduled;
        m_scheduled = true;
    }
    // One hand-off for however many jobs queue up before it runs. It holds
    // only the link, so dropping it unrun frees nothing of the UI thread's.
    if (schedule)
        runtime::invoke_on_ui([self = shared_from_this()] { self->run_queued(); });
    return true;
}

void ShellLink::run_queued()
{
    std::deque<std::function<void(Shell&)>> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs.swap(m_queue);
        m_scheduled = false;
    }
    // After close() nothing is left to run: it ran the queue itself.
    for (auto& job : jobs)
        job(*m_shell);
}

void ShellLink::close()
{
    Shell* shell = m_shell;
    for (;;) {
        std::deque<std::function<void(Shell&)>> jobs;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                m_shell = nullptr;
                return;
            }
            jobs.swap(m_queue);
        }
        for (auto& job : jobs)
            job(*shell);
    }
}

} // namespace tamsy::webview::detail
