#pragma once

// What no page may do, whatever its origin: save a download or receive a
// dropped file. UI thread only.

#include <webkit2/webkit2.h>

namespace tamsy::webview::detail {

// Cancels every download the context starts before it has a destination, so
// that no file is created, opened, replaced or removed.
void refuse_downloads(WebKitWebContext* context);

// True for an answer the engine would save rather than show: an attachment,
// or a type it cannot display.
bool is_download_response(WebKitResponsePolicyDecision* decision);

// Takes drags that carry files from the web view and discards their drop:
// the page sees no file and the view does not open one. Other drags (text,
// links, the page's own) keep the engine's handling.
void discard_file_drops(WebKitWebView* webview);

} // namespace tamsy::webview::detail
