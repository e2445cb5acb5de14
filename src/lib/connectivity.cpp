#include "src/lib/connectivity.h"

#include "platform/runtime/runtime.h"
#include "src/lib/url_model.h"

#include <thread>

namespace tamsy_corvel_desktop_lib {

namespace http = tamsy::http;

ServiceEndpoint probe_endpoint()
{
    return { app_base_url(), probe_timeout };
}

void app_is_reachable(const ServiceEndpoint& endpoint, std::function<void(bool)> done)
{
    // No default headers: the probe is a bare HEAD with the user agent.
    auto client = http::Client::build({
        .timeout = endpoint.timeout,
        .user_agent = std::string(desktop_user_agent),
        .default_headers = {},
        .redirects = http::RedirectPolicy::Follow,
    });
    if (!client) {
        tamsy::runtime::spawn([done = std::move(done)] { done(false); });
        return;
    }
    client->head(endpoint.base_url, [done = std::move(done)](http::Outcome outcome) {
        bool reachable = outcome && !(outcome->status >= 500 && outcome->status <= 599);
        tamsy::runtime::spawn([done, reachable] { done(reachable); });
    });
}

void app_is_reachable(std::function<void(bool)> done)
{
    app_is_reachable(probe_endpoint(), std::move(done));
}

void desktop_check_connectivity(const ServiceEndpoint& endpoint, std::function<void(ConnectivityResponse)> done)
{
    app_is_reachable(endpoint, [done = std::move(done)](bool reachable) { done(ConnectivityResponse { reachable }); });
}

void desktop_check_connectivity(std::function<void(ConnectivityResponse)> done)
{
    desktop_check_connectivity(probe_endpoint(), std::move(done));
}

namespace {

// The monitor's loop. Each step ends by handing a continuation to what it
// waits on, so no worker is held between steps; a thread of the blocking
// pool sleeps through each pause. The count is touched by one step at a time
// only.
struct MonitorState {
    MonitorDependencies dependencies;
    std::shared_ptr<std::atomic<bool>> app_page_active;
    std::uint8_t consecutive_failures { 0 };
};

using Monitor = std::shared_ptr<MonitorState>;

void monitor_pause(const Monitor& monitor);

void monitor_send_offline(const Monitor& monitor, const std::optional<tamsy::url::Url>& current)
{
    std::optional<std::string_view> return_to;
    if (current && is_dashboard_url(*current))
        return_to = current->href();
    auto offline = monitor->dependencies.offline_url(return_to);
    if (!offline) {
        // The count and the flag stay, so the next failed probe tries again.
        monitor_pause(monitor);
        return;
    }
    monitor->consecutive_failures = 0;
    // The flag guards no other data: a release store is all it needs.
    monitor->app_page_active->store(false, std::memory_order_release);
    monitor->dependencies.window.navigate(std::move(*offline));
    monitor_pause(monitor);
}

void monitor_probed(const Monitor& monitor, bool reachable)
{
    if (reachable) {
        monitor->consecutive_failures = 0;
        monitor_pause(monitor);
        return;
    }
    if (monitor->consecutive_failures < UINT8_MAX)
        ++monitor->consecutive_failures;
    if (monitor->consecutive_failures < offline_failure_threshold) {
        monitor_pause(monitor);
        return;
    }
    monitor->dependencies.window.read_url(
        [monitor](std::optional<tamsy::url::Url> current) { monitor_send_offline(monitor, current); });
}

void monitor_paused(const Monitor& monitor)
{
    // One load per cycle; a change during the probe does not undo a counted failure.
    if (!monitor->app_page_active->load(std::memory_order_acquire)) {
        monitor_pause(monitor);
        return;
    }
    monitor->dependencies.probe([monitor](bool reachable) { monitor_probed(monitor, reachable); });
}

void monitor_pause(const Monitor& monitor)
{
    monitor->dependencies.pause([monitor] { monitor_paused(monitor); });
}

} // namespace

MonitorDependencies real_monitor_dependencies(MonitorWindow window)
{
    return MonitorDependencies {
        .pause =
            [](std::function<void()> done) {
                // `done` runs also when the sleep failed or could not start:
                // a failed pause is ignored and the cycle goes on.
                tamsy::runtime::spawn_blocking([] { std::this_thread::sleep_for(monitor_pause_length); }, std::move(done));
            },
        .probe = [](std::function<void(bool)> done) { app_is_reachable(std::move(done)); },
        .window = std::move(window),
        .offline_url = [](std::optional<std::string_view> return_to) -> std::optional<tamsy::url::Url> {
            auto address = desktop_offline_shell_url(return_to);
            if (!address)
                return std::nullopt;
            return std::move(address).value();
        },
    };
}

void run_connectivity_monitor(MonitorDependencies dependencies, std::shared_ptr<std::atomic<bool>> app_page_active)
{
    auto monitor = std::make_shared<MonitorState>(
        MonitorState { std::move(dependencies), std::move(app_page_active), 0 });
    monitor_pause(monitor);
}

void start_dashboard_connectivity_monitor(MonitorWindow window, std::shared_ptr<std::atomic<bool>> app_page_active)
{
    tamsy::runtime::spawn([window = std::move(window), flag = std::move(app_page_active)]() mutable {
        run_connectivity_monitor(real_monitor_dependencies(std::move(window)), std::move(flag));
    });
}

} // namespace tamsy_corvel_desktop_lib
