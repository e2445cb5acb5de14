#pragma once

// The constructor of the application context, called once at start-up on
// the context thread.

#include "platform/base/result.h"
#include "platform/webview/context/context.h"

#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib::run {

struct ContextError {
    // Names the compiled-in text that failed and the parser's error.
    std::string message;
};

// Builds configuration, package information, permission manifests and the
// capability table, and takes the embedded file table in. `service_origin`
// is the service origin as the program uses it everywhere (trimmed, without
// a trailing '/'); the table admits pages of its host. `dev_server_url` is
// the development server's address text the program is built with. Fails
// only when a compiled-in text does not parse, a defect of the build.
tamsy::Result<tamsy::webview::Context, ContextError> inner(
    tamsy::webview::EmbeddedFiles files, std::string_view service_origin, std::string_view dev_server_url);

} // namespace tamsy_corvel_desktop_lib::run
