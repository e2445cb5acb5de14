#pragma once

// The projection window: a second, frameless window in which a dashboard page
// shows its projection view, on another monitor than its own when there is
// one. Runs on the UI thread, called by the dispatcher; the window is found
// again by its label, nothing is kept between calls.

#include "manifest/configuration.h"
#include "platform/base/result.h"
#include "platform/webview/webview.h"
#include "src/lib/service_records.h"

#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

using tamsy::manifest::projection_window_label;
inline constexpr std::string_view projection_window_title = "TamsyCorvel Projection";

// Navigates, shows and focuses an open projection window, or creates one
// covering the target monitor (1280 x 720 unplaced when none is known).
tamsy::Result<tamsy::Ok, DesktopApiError> open_projection_window(
    const tamsy::webview::AppHandle& app, const tamsy::webview::Window& window, const std::string& projection_url);

} // namespace tamsy_corvel_desktop_lib
