#pragma once

// What a Responder holds: the key of a reply that waits on the UI thread,
// and the way there. Nothing of WebKit's: the reply itself never leaves the
// shell, which releases it on the UI thread, sent or not.

#include "platform/webview/shell_link.h"
#include "platform/webview/webview.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tamsy::webview {

struct Responder::State {
    std::atomic<bool> settled { false };
    uint64_t key { 0 };
    std::shared_ptr<detail::ShellLink> link;
};

} // namespace tamsy::webview
