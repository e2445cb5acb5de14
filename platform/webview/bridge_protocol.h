#pragma once

// The texts that travel over the command bridge, and the shell's own
// refusal texts. Pure: no GTK, no WebKit.
//
// A call travels as one text from the bridge's isolated script world:
//   <frame address> '\n' <'1' when the frame's origin is opaque, else '0'> '\n'
//   <call id> '\n' <JSON array [command, args]>
// and its answer as one text back to the page:
//   <call id> '\n' <kind> '\n' <body>
// where kind 'r' resolves with the JSON body, 'j' rejects with the JSON body
// and 't' rejects with the body as plain text.

#include "platform/url/result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tamsy::webview::bridge {

// Names shared by the native side and the injected scripts.
inline constexpr std::string_view script_world = "tamsy-corvel-bridge";
inline constexpr std::string_view message_handler = "tamsyCorvelBridge";

struct Call {
    // The address of the frame that made the call, read by the isolated
    // world from the frame itself; page script cannot change it.
    std::string frame_address;
    bool opaque_origin { false };
    std::string id;
    std::string command;
    nlohmann::json args;
};

Result<Call, std::string> parse_call(std::string_view text);

enum class ReplyKind : char { Resolve = 'r', RejectJson = 'j', RejectText = 't' };

std::string reply_text(std::string_view id, ReplyKind kind, std::string_view body);

// The shell's plain-text refusals.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);
std::string not_available_text(std::string_view command);

} // namespace tamsy::webview::bridge
