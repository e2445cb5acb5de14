#pragma once

// The command dispatcher: routes an invocation by its exact name to one of
// the program's eight commands. Window commands run at once on the UI
// thread; service commands move into tasks on the async runtime, which take
// their arguments there.

#include "platform/base/result.h"
#include "platform/webview/webview.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy_corvel_desktop_lib {

// "invalid args `<key>` for command `<command>`: <detail>"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail);

// "command <command> missing required key <key>"
std::string missing_key_text(std::string_view command, std::string_view key);

// The argument texts of the commands; errors are the whole rejection text.
tamsy::Result<std::string, std::string> take_text(
    const nlohmann::json& args, std::string_view command, std::string_view key);
// Absent and null are both "no value".
tamsy::Result<std::optional<std::string>, std::string> take_optional_text(
    const nlohmann::json& args, std::string_view command, std::string_view key);
// A required value of any JSON type, for a record decoded afterwards.
tamsy::Result<const nlohmann::json*, std::string> take_value(
    const nlohmann::json& args, std::string_view command, std::string_view key);

// The names of the program's commands, from the dispatcher's one table.
std::vector<std::string_view> command_names();

// True when the table has a command of exactly this name that can run:
// dispatch_command takes an invocation of it and answers it.
bool dispatches(std::string_view name);

// The webview shell's command handler: true when it took the invocation.
bool dispatch_command(tamsy::webview::Invocation& invocation);

} // namespace tamsy_corvel_desktop_lib
