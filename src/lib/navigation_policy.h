#pragma once

// The navigation handler of the plug-in "tamsy-corvel-desktop-navigation":
// keeps the service's signed-out page from ever showing and keeps
// app_page_active in step with what the web views show.

#include "platform/webview/webview.h"

#include <atomic>
#include <memory>

namespace tamsy_corvel_desktop_lib {

inline constexpr std::string_view navigation_plugin_name = "tamsy-corvel-desktop-navigation";

// The handler holds nothing but its handle on the flag. It only ever stores
// into the flag (release), never reads it. Runs on the UI thread.
tamsy::webview::NavigationHandler navigation_handler(std::shared_ptr<std::atomic<bool>> app_page_active);

} // namespace tamsy_corvel_desktop_lib
