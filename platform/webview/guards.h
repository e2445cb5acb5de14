#pragma once

// What no page may do, whatever its origin: save a download, receive a
// dropped file or ask for HTTP authentication. UI thread only.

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

// Answers every HTTP authentication challenge of the view's loads, the
// page's own and its frames' and its scripts', without a credential, before
// the engine's own dialog could ask the user: the load shows the answer as
// the server sent it. The service signs in through the local page, and a
// window without an address bar cannot tell the user who is asking.
void refuse_authentication(WebKitWebView* webview);

// Keeps the engine from reading or saving HTTP credentials in the desktop's
// keyring, so that no stored credential answers a challenge either.
void refuse_stored_credentials(WebKitWebContext* context);

} // namespace tamsy::webview::detail
