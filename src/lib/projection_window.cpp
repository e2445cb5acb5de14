/*
 * Opens or refreshes the frameless projection window for the page in the calling window. The
 * caller's address and the access table decide the origin, and projection_target builds the
 * address from it. An existing window, found by its label, is only sent to the new address. A new
 * window takes its position and size from the monitor that target_monitor picks.
 */
#include "src/lib/projection_window.h"

#include "manifest/command_names.h"
#include "src/lib/desktop_api_error.h"
#include "src/lib/navigation_decisions.h"

#include <vector>

namespace tamsy_corvel_desktop_lib {

namespace {

using tamsy::webview::Monitor;

MonitorArea area_of(const Monitor& monitor)
{
    return { monitor.position.x, monitor.position.y, monitor.size.width, monitor.size.height, monitor.scale_factor };
}

std::optional<MonitorArea> target_monitor(const tamsy::webview::Window& window)
{
    // A failed query, or no current monitor, leaves current empty, and choose_target_monitor then
    // takes the first monitor.
    std::optional<MonitorPosition> current;
    if (auto monitor = window.current_monitor(); monitor && monitor->has_value())
        current = MonitorPosition { (*monitor)->position.x, (*monitor)->position.y };

    auto monitors = window.available_monitors();
    // Without a monitor list, the window is created unplaced at 1280 x 720.
    if (!monitors)
        return std::nullopt;
    std::vector<MonitorArea> areas;
    areas.reserve(monitors->size());
    for (const auto& monitor : *monitors)
        areas.push_back(area_of(monitor));
    // For example, current at (0,0) with monitors at (0,0) and (1920,0) gives index 1, the second
    // monitor.
    auto index = choose_target_monitor(current, areas);
    if (!index)
        return std::nullopt;
    return areas[*index];
}

} // namespace

tamsy::Result<tamsy::Ok, DesktopApiError> open_projection_window(
    const tamsy::webview::AppHandle& app, const tamsy::webview::Window& window, const std::string& projection_url)
{
    std::optional<tamsy::url::Url> current_address;
    // An unreadable address leaves current_address empty, so the projection opens at the service
    // origin.
    if (auto address = window.url())
        current_address = std::move(address).value();

    auto admitted = [&](const tamsy::url::Url& origin) {
        // A failed lookup counts as not admitted.
        auto admits = window.admits_remote_page(tamsy::manifest::command_name::open_projection_window, origin);
        return admits && *admits;
    };
    auto target = projection_target(projection_url, projection_page_origin(current_address, admitted));
    if (!target)
        return tamsy::unexpected(desktop_api_error_from_message(target.error()));

    // An open projection window keeps its place and size; it only gets the
    // new address and is brought forward.
    if (auto projection = app.get_window(projection_window_label)) {
        // Only a failed navigation is reported; failures to show or focus the window are ignored.
        auto navigated = projection->navigate(*target);
        if (!navigated)
            return tamsy::unexpected(desktop_api_error_from_message(navigated.error()));
        (void)projection->show();
        (void)projection->set_focus();
        return tamsy::Ok {};
    }

    auto geometry = projection_geometry(target_monitor(window));
    tamsy::webview::WindowSettings settings {
        .label = std::string(projection_window_label),
        .url = *target,
        .title = std::string(projection_window_title),
        .decorations = tamsy::webview::Decorations::None,
        .position = geometry.position,
        .inner_size = geometry.inner_size,
        .focus = tamsy::webview::Focus::Take,
        .resizable = tamsy::webview::Resizable::Yes,
    };

    auto created = app.create_window(settings);
    if (!created)
        return tamsy::unexpected(desktop_api_error_from_message(created.error()));
    (void)created->set_focus();
    return tamsy::Ok {};
}

} // namespace tamsy_corvel_desktop_lib
