/*
 * Turns a hand-off or dashboard request into a checked target address and navigates the window
 * there, mapping each failure to a DesktopApiError built from its message.
 */
#include "src/lib/window_commands.h"

#include "src/lib/desktop_api_error.h"
#include "src/lib/navigation_decisions.h"

namespace tamsy_corvel_desktop_lib {

namespace {

tamsy::Result<tamsy::Ok, DesktopApiError> navigate_to(
    const tamsy::webview::Window& window, const tamsy::Result<tamsy::url::Url, std::string>& target)
{
    // A refused target rejects with its own text; the window is not touched.
    if (!target)
        return tamsy::unexpected(desktop_api_error_from_message(target.error()));
    auto navigated = window.navigate(*target);
    // A failed navigation rejects likewise, with the window's error text.
    if (!navigated)
        return tamsy::unexpected(desktop_api_error_from_message(navigated.error()));
    return tamsy::Ok {};
}

} // namespace

tamsy::Result<tamsy::Ok, DesktopApiError> open_handoff(
    const tamsy::webview::Window& window, const std::string& handoff_url)
{
    return navigate_to(window, trusted_handoff_url(handoff_url));
}

tamsy::Result<tamsy::Ok, DesktopApiError> open_dashboard(
    const tamsy::webview::Window& window, const std::optional<std::string>& return_to)
{
    return navigate_to(window, dashboard_target(return_to));
}

} // namespace tamsy_corvel_desktop_lib
