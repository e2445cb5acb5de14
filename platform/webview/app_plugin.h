#pragma once

// The shell's own commands ("plugin:<plug-in>|<command>"). Of them only the
// application-information queries do anything here; every other key that
// the access table lets through is answered as not available.

#include "platform/webview/bridge_protocol.h"

#include <string>
#include <string_view>

namespace tamsy::webview {

// The version of this shell layer, answered to `plugin:app|shell_version`.
inline constexpr std::string_view shell_version = "0.1.0";

struct AppInfo {
    std::string name;
    std::string version;
    std::string identifier;
};

struct ShellAnswer {
    bridge::ReplyKind kind;
    std::string body; // JSON for Resolve, plain text for RejectText
};

ShellAnswer answer_shell_command(std::string_view key, const AppInfo& info);

} // namespace tamsy::webview
