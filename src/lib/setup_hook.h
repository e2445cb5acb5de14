#pragma once

// The setup hook: runs once on the UI thread when the application starts,
// after the configured windows exist.

#include "platform/webview/webview.h"

#include <atomic>
#include <memory>

namespace tamsy_corvel_desktop_lib {

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view main_window_title = "TamsyCorvel";

// Sets the main window's title and starts the connectivity monitor with the
// main window and the flag. Never fails; without a "main" window it does
// nothing.
tamsy::webview::SetupHook setup_hook(std::shared_ptr<std::atomic<bool>> app_page_active);

} // namespace tamsy_corvel_desktop_lib
