#pragma once

// Whether the service can be reached: the reachability probe, the command
// the sign-in page asks it through, and the monitor that sends the main
// window to the local offline page after two failed probes in a row while a
// page of the service is showing.

#include "platform/runtime/runtime.h"
#include "platform/url/url.h"
#include "src/lib/account_commands.h"
#include "src/lib/service_records.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tamsy_corvel_desktop_lib {

inline constexpr std::chrono::seconds probe_timeout { 5 };
inline constexpr std::chrono::seconds monitor_pause_length { 5 };
inline constexpr std::uint8_t offline_failure_threshold = 2;

// app_base_url() with the probe's 5-second timeout.
ServiceEndpoint probe_endpoint();

// One HEAD to the endpoint's base text: true for any answer outside 500-599,
// false for every failure. `done` runs on a runtime worker thread.
void app_is_reachable(const ServiceEndpoint& endpoint, std::function<void(bool)> done);
void app_is_reachable(std::function<void(bool)> done);

// The command: never fails. `done` runs on a runtime worker thread.
void desktop_check_connectivity(std::function<void(ConnectivityResponse)> done);
void desktop_check_connectivity(const ServiceEndpoint& endpoint, std::function<void(ConnectivityResponse)> done);

// What the monitor needs of the main window. Both are called on runtime
// worker threads.
struct MonitorWindow {
    // Reads the main web view's current address and calls `done` with it, or
    // with nullopt when it cannot be read, on a runtime worker thread.
    std::function<void(std::function<void(std::optional<tamsy::url::Url>)> done)> read_url;
    // Starts a navigation of the main web view; its failure is ignored.
    std::function<void(tamsy::url::Url address)> navigate;
};

// Everything the monitor's loop waits on or acts through.
struct MonitorDependencies {
    // Waits out the pause between cycles, then calls `done` (from another
    // call stack: a worker thread, or a test's queue).
    std::function<void(std::function<void()> done)> pause;
    // Probes the service and calls `done` with the result.
    std::function<void(std::function<void(bool reachable)> done)> probe;
    MonitorWindow window;
    // The offline address for an optional return address; nullopt when it
    // cannot be built.
    std::function<std::optional<tamsy::url::Url>(std::optional<std::string_view> return_to)> offline_url;
};

// The real pause, probe and offline address: a 5-second sleep on the
// runtime's blocking pool, app_is_reachable and desktop_offline_shell_url.
MonitorDependencies real_monitor_dependencies(MonitorWindow window);

// Starts the monitor's loop with the given dependencies; the loop never ends
// and keeps the dependencies and the flag for the life of the process. No
// worker is held while it waits: a thread of the blocking pool sleeps
// through each pause, and the probe and the window answer through
// continuations.
void run_connectivity_monitor(MonitorDependencies dependencies, std::shared_ptr<std::atomic<bool>> app_page_active);

// The setup hook's entry: starts the monitor on the async runtime with the
// main window and the shared flag, and returns at once.
void start_dashboard_connectivity_monitor(MonitorWindow window, std::shared_ptr<std::atomic<bool>> app_page_active);

// The monitor's view of a window handle whose url() and navigate(address)
// run at once when called on the UI thread. Each is posted to the UI thread
// once and runs there without waiting; the address read goes on from a
// worker. Once the UI thread no longer runs its loop (the application has
// ended), a read is never answered and the monitor ends with the process.
template<typename WindowHandle>
MonitorWindow monitor_window_of(WindowHandle window)
{
    MonitorWindow operations;
    operations.read_url = [window](std::function<void(std::optional<tamsy::url::Url>)> done) {
        tamsy::runtime::invoke_on_ui([window, done = std::move(done)] {
            std::optional<tamsy::url::Url> address;
            if (auto read = window.url())
                address = std::move(read).value();
            tamsy::runtime::spawn([done, address = std::move(address)] { done(address); });
        });
    };
    operations.navigate = [window](tamsy::url::Url address) {
        tamsy::runtime::invoke_on_ui([window, address = std::move(address)] { (void)window.navigate(address); });
    };
    return operations;
}

template<typename WindowHandle>
    requires(!std::is_same_v<WindowHandle, MonitorWindow>)
void start_dashboard_connectivity_monitor(WindowHandle window, std::shared_ptr<std::atomic<bool>> app_page_active)
{
    start_dashboard_connectivity_monitor(monitor_window_of(std::move(window)), std::move(app_page_active));
}

} // namespace tamsy_corvel_desktop_lib
