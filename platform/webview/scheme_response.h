#pragma once

// Answering a request of a custom scheme with one of the embedded files.

#include "platform/webview/context/local_request.h"

#include <webkit2/webkit2.h>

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
