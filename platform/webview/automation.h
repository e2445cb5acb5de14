#pragma once

// Being driven by WebKitWebDriver: the engine's automation switch, and the
// web views a session asks for. UI thread only.

#include "platform/webview/shell_link.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace tamsy::webview::detail {

// The driver sets the engine's inspector variable when it starts us.
bool automation_requested();

// Lets a session start on the context; its first browsing context is the
// main window's view, and each further one a window of its own. The engine
// keeps the session for the life of the process: it reaches the shell
// through `link`.
void allow_automation(const std::shared_ptr<ShellLink>& link, WebKitWebContext* context);

} // namespace tamsy::webview::detail
