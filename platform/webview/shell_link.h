#pragma once

// What handles hold of the shell: the way to its UI thread while it runs.
// A link holds no GTK, GLib or WebKit object, so it may be copied, kept and
// dropped on any thread; once the shell has ended, every call through it
// fails instead of reaching objects that are gone.

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace tamsy::webview {
class Responder;
}

namespace tamsy::webview::detail {

class Shell;

class ShellLink : public std::enable_shared_from_this<ShellLink> {
public:
    // Made by the shell on the UI thread.
    explicit ShellLink(Shell& shell);

    bool on_ui_thread() const { return std::this_thread::get_id() == m_ui_thread; }

    // Runs `job` with the shell on the UI thread and returns what it returns:
    // at once when called there, else queued and waited for. nullopt once
    // the shell has ended.
    template<typename F>
    std::optional<std::invoke_result_t<F, Shell&>> call(F&& job);

    // Queues `job` for the UI thread without waiting (runs it at once when
    // called there). False once the shell has ended: the job is then dropped
    // where it is, so it must hold nothing of the UI thread's.
    bool post(std::function<void(Shell&)> job);

    // UI thread, as the shell ends: runs what is queued (and what that
    // queues), then refuses everything.
    void close();

private:
    void run_queued();

    const std::thread::id m_ui_thread;
    std::mutex m_mutex;
    // Written only on the UI thread, under the mutex; null once closed.
    Shell* m_shell;
    std::deque<std::function<void(Shell&)>> m_queue;
    bool m_scheduled { false };
};

// The responder of the reply that the shell keeps under `reply_key`: it
// settles that reply through `link`, on the UI thread (responder.cpp).
Responder responder_for_reply(uint64_t reply_key, std::shared_ptr<ShellLink> link);

template<typename F>
std::optional<std::invoke_result_t<F, Shell&>> ShellLink::call(F&& job)
{
    using R = std::invoke_result_t<F, Shell&>;
    static_assert(!std::is_void_v<R>, "a call answers with a value");
    if (on_ui_thread()) {
        if (!m_shell)
            return std::nullopt;
        return job(*m_shell);
    }
    // On a worker: the UI thread answers through the promise. A queued job
    // runs before close() returns, so the reference to `job` outlives it.
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    if (!post([promise, &job](Shell& shell) { promise->set_value(job(shell)); }))
        return std::nullopt;
    return future.get();
}

} // namespace tamsy::webview::detail
