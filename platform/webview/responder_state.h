#pragma once

// What a Responder needs to settle a page's promise. The WebKit side of it
// lives, and dies, only on the UI thread.

#include "platform/base/c_ptr.h"
#include "platform/webview/bridge_protocol.h"
#include "platform/webview/webview.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>

namespace tamsy::webview {

struct ResponderUiSide {
    CPtr<WebKitScriptMessageReply> reply;
    GObjectPtr<JSCContext> js;
    std::string id;

    // UI thread only.
    void send(bridge::ReplyKind kind, std::string_view body);
};

struct Responder::State {
    std::atomic<bool> settled { false };
    std::unique_ptr<ResponderUiSide> ui;
};

} // namespace tamsy::webview
