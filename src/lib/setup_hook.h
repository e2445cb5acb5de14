#pragma once

// The setup hook: runs once on the UI thread when the application starts,
// after the configured windows exist.

#include "manifest/configuration.h"
#include "platform/webview/webview.h"

#include <atomic>
#include <memory>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

using tamsy::manifest::main_window_label;
inline constexpr std::string_view main_window_title = "TamsyCorvel";

// Sets the main window's title and starts the connectivity monitor with the
// main window and the flag. Never fails; without a "main" window it does
// nothing.
tamsy::webview::SetupHook setup_hook(std::shared_ptr<std::atomic<bool>> app_page_active);

} // namespace tamsy_corvel_desktop_lib
