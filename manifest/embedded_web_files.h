#pragma once

// The sign-in page's build output, compressed into the executable.

#include "platform/webview/context/embedded_files.h"

namespace tamsy_corvel_desktop_lib {

const tamsy::webview::EmbeddedFileTableData& embedded_web_files();

} // namespace tamsy_corvel_desktop_lib
