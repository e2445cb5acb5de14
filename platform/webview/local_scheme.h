#pragma once

// The local origin's scheme handler: the embedded files, answered on the UI
// thread while the shell runs.

#include "platform/webview/shell_link.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace tamsy::webview::detail {

// The engine keeps the handler for the life of the process; it answers
// through `link` (the latest shell's), so a request that comes after the
// shell has ended is refused instead of reaching it. UI thread only.
void register_local_scheme(WebKitWebContext* context, std::shared_ptr<ShellLink> link);

} // namespace tamsy::webview::detail
