#pragma once

namespace tamsy::webview::detail {

// Engine settings that only the environment carries. Call before GTK starts:
// setting a variable races with threads that read the environment.
void prepare_engine_environment();

} // namespace tamsy::webview::detail
