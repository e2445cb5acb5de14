#pragma once

// The start-up of the program: assembles the application on the webview
// shell's builder and runs it.

#include "manifest/application_context.h"
#include "platform/base/result.h"
#include "platform/webview/context/context.h"

#include <string_view>

namespace tamsy_corvel_desktop_lib::run {

// The application context the program runs with: the manifest's, for the
// service origin as the URL model reads it and the program's development
// server address.
tamsy::Result<tamsy::webview::Context, ContextError> application_context(
    tamsy::webview::EmbeddedFiles files, std::string_view dev_server_url);

// Does not return while the application runs. Every start-up failure ends
// the process with status 101 and a message on standard error.
void run(std::string_view dev_server_url);

} // namespace tamsy_corvel_desktop_lib::run
