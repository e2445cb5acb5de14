#pragma once

// The local origin's scheme: the handler that answers it with the embedded
// files on the UI thread while the shell runs, and the answer to one
// request, which the start-up benchmark's bare program gives the same way.

#include "platform/webview/context/local_request.h"
#include "platform/webview/shell_link.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tamsy::webview {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes `request` with `answer`: its status, its type both as the
// response's type and as a Content-Type header (page scripts read only the
// header), then `extra_headers`. UI thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, LocalResponse answer, const HeaderList& extra_headers = {});

} // namespace tamsy::webview

namespace tamsy::webview::detail {

// The engine keeps the handler for the life of the process; it answers
// through `link` (the latest shell's), so a request that comes after the
// shell has ended is refused instead of reaching it. UI thread only.
void register_local_scheme(WebKitWebContext* context, std::shared_ptr<ShellLink> link);

} // namespace tamsy::webview::detail
