#pragma once

// The texts that travel over the command bridge, and the shell's own
// refusal texts. Pure: no GTK, no WebKit.
//
// A call travels as one text from the bridge's isolated script world:
//   <frame address> '\n' <'1' when the frame's origin is opaque, else '0'> '\n'
//   <call id> '\n' <command as a JSON string> '\n' <args as JSON>
// and its answer as one text back to the page:
//   <call id> '\n' <kind> '\n' <body>
// where kind 'r' resolves with the JSON body, 'j' rejects with the JSON body
// and 't' rejects with the body as plain text.
//
// The command stands on a line of its own so that the access check can run
// before the arguments, which may be large, are parsed at all.

#include "platform/base/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsy::webview::bridge {

// Names shared by the native side and the injected scripts.
inline constexpr std::string_view script_world = "tamsy-corvel-bridge";
inline constexpr std::string_view message_handler = "tamsyCorvelBridge";

// The most a posted call may carry, frame address included, in UTF-8 bytes.
// A page that could post more would hold the UI thread while it is copied
// and parsed.
inline constexpr std::size_t max_call_bytes = 1024 * 1024;

struct Call {
    // The address of the frame that made the call, read by the isolated
    // world from the frame itself; page script cannot change it.
    std::string frame_address;
    bool opaque_origin { false };
    std::string id;
    std::string command;
    // Not parsed yet: see parse_args.
    std::string_view args_text;
};

enum class CallError : uint8_t {
    Malformed,
    TooLarge,
};

// Why a call was refused, with its id when that could be read, so that the
// page's promise can still be settled ("0" otherwise).
struct CallFailure {
    CallError error;
    std::string id;
};

// Reads everything but the arguments; args_text points into `text`. A call
// larger than max_call_bytes is refused before its command is read.
Result<Call, CallFailure> parse_call(std::string_view text);

Result<nlohmann::json, std::string> parse_args(std::string_view args_text);

enum class ReplyKind : char { Resolve = 'r', RejectJson = 'j', RejectText = 't' };

std::string reply_text(std::string_view id, ReplyKind kind, std::string_view body);

// The shell's plain-text refusals.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);
std::string not_available_text(std::string_view command);
std::string_view malformed_text();
std::string_view too_large_text();

} // namespace tamsy::webview::bridge
