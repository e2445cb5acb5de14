#pragma once

// The shell's end of the command bridge: the scripts every page gets, the
// message handler that receives a frame's calls, and the access check that
// runs before anything of a call but its head is read. UI thread only.

#include <webkit2/webkit2.h>

namespace tamsy::webview::detail {

class Shell;
struct View;

// A content manager for one view, holding the bridge's scripts and its
// message handler (the handler reports no web view, hence one per view).
void attach_bridge(Shell& shell, View& view);
void detach_bridge(View& view);

} // namespace tamsy::webview::detail
