/*
 * Answers the shell's own commands: each of the four application-information keys resolves with
 * its value as a JSON string, and every other key is rejected with plain text.
 */
#include "platform/webview/app_plugin.h"

#include <nlohmann/json.hpp>

namespace tamsy::webview {

ShellAnswer answer_shell_command(std::string_view key, const AppInfo& info)
{
    auto text = [](std::string_view value) {
        // Dumping through nlohmann::json quotes and escapes the value, so a name holding a quote
        // still gives a valid JSON body.
        return ShellAnswer { bridge::ReplyKind::Resolve, nlohmann::json(std::string(value)).dump() };
    };
    if (key == "plugin:app|name")
        return text(info.name);
    if (key == "plugin:app|version")
        return text(info.version);
    if (key == "plugin:app|identifier")
        return text(info.identifier);
    if (key == "plugin:app|shell_version")
        return text(shell_version);
    return { bridge::ReplyKind::RejectText, bridge::not_available_text(key) };
}

} // namespace tamsy::webview
