#pragma once

// The hand-off and dashboard commands: they move the invoking window from
// the local sign-in page into the signed-in service. Both run on the UI
// thread, called by the dispatcher, and keep no state.

#include "platform/base/result.h"
#include "platform/webview/webview.h"
#include "src/lib/service_records.h"

#include <optional>
#include <string>

namespace tamsy_corvel_desktop_lib {

// Navigates the invoking window to handoff_url when it is the service's
// callback address; otherwise rejects with the parser's text or "The desktop
// login handoff URL is not trusted.".
tamsy::Result<tamsy::Ok, DesktopApiError> open_handoff(
    const tamsy::webview::Window& window, const std::string& handoff_url);

// Navigates the invoking window to a safe dashboard address of the service
// origin built from return_to (the default dashboard address without one).
tamsy::Result<tamsy::Ok, DesktopApiError> open_dashboard(
    const tamsy::webview::Window& window, const std::optional<std::string>& return_to);

} // namespace tamsy_corvel_desktop_lib
