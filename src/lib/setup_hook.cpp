/*
 * Builds the start-up hook, which titles the main window and passes it and the shared flag to the
 * connectivity monitor.
 */
#include "src/lib/setup_hook.h"

#include "src/lib/connectivity.h"

namespace tamsy_corvel_desktop_lib {

tamsy::webview::SetupHook setup_hook(std::shared_ptr<std::atomic<bool>> app_page_active)
{
    return [flag = std::move(app_page_active)](tamsy::webview::AppHandle& app) mutable -> tamsy::webview::Outcome<tamsy::Ok> {
        auto window = app.get_window(main_window_label);
        if (!window || !window->webview()) {
            // Without a main window or webview the hook drops its flag share and still succeeds.
            flag.reset();
            return tamsy::Ok {};
        }
        (void)window->set_title(main_window_title);
        start_dashboard_connectivity_monitor(std::move(*window), std::move(flag));
        return tamsy::Ok {};
    };
}

} // namespace tamsy_corvel_desktop_lib
