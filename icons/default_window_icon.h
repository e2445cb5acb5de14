#pragma once

// The default window icon: icons/32x32.png decoded at build time.

#include "platform/webview/context/context.h"

namespace tamsy_corvel_desktop_lib {

// 32 x 32 non-premultiplied RGBA, 4,096 bytes of read-only data.
tamsy::webview::WindowIcon default_window_icon();

} // namespace tamsy_corvel_desktop_lib
