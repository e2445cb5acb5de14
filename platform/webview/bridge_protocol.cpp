/*
 * Reads and writes the bridge texts. parse_call takes four head lines with take_line and leaves
 * the remainder unparsed as args_text, for parse_args to read after the access check. reply_text
 * writes an answer, and the other functions build refusal texts.
 */
#include "platform/webview/bridge_protocol.h"

namespace tamsy::webview::bridge {

namespace {

// Splits off the text up to the next '\n'; false when there is none.
bool take_line(std::string_view& rest, std::string_view& line)
{
    // A trailing part with no '\n' stays in rest, so the last line of a call is never taken as a
    // head line.
    auto end = rest.find('\n');
    if (end == std::string_view::npos)
        return false;
    line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
}

// Call ids are the page's small counters; anything longer is not one.
constexpr std::size_t max_id_length = 20;

CallFailure failure(CallError error, std::string_view id = "0")
{
    return CallFailure { error, std::string(id) };
}

} // namespace

Result<Call, CallFailure> parse_call(std::string_view text)
{
    std::string_view rest = text;
    std::string_view address, opaque, id;
    bool has_head = take_line(rest, address) && take_line(rest, opaque);
    // An empty id, or one over 20 bytes, counts as unreadable, so the refusal goes to "0".
    bool has_id = has_head && take_line(rest, id) && !id.empty() && id.size() <= max_id_length;
    std::string_view known_id = has_id ? id : "0";
    // The limit covers the whole text, frame address included.
    if (text.size() > max_call_bytes)
        return unexpected(failure(CallError::TooLarge, known_id));
    if (!has_id || (opaque != "0" && opaque != "1"))
        return unexpected(failure(CallError::Malformed, known_id));

    std::string_view command_line;
    if (!take_line(rest, command_line))
        return unexpected(failure(CallError::Malformed, id));
    // Parsing without exceptions: a bad line comes back as a discarded value rather than a throw.
    auto command = nlohmann::json::parse(command_line, nullptr, false);
    if (command.is_discarded() || !command.is_string())
        return unexpected(failure(CallError::Malformed, id));

    Call call;
    call.frame_address = std::string(address);
    call.opaque_origin = opaque == "1";
    call.id = std::string(id);
    call.command = command.get<std::string>();
    // args_text points into text, so the Call is usable only while the caller's text lives.
    call.args_text = rest;
    return call;
}

Result<nlohmann::json, std::string> parse_args(std::string_view args_text)
{
    auto args = nlohmann::json::parse(args_text, nullptr, false);
    if (args.is_discarded())
        return unexpected(std::string(malformed_text()));
    return args;
}

std::string reply_text(std::string_view id, ReplyKind kind, std::string_view body)
{
    std::string out;
    // Three bytes cover the kind character and the two newlines.
    out.reserve(id.size() + body.size() + 3);
    out.append(id);
    out.push_back('\n');
    out.push_back(static_cast<char>(kind));
    out.push_back('\n');
    out.append(body);
    return out;
}

std::string not_allowed_text(std::string_view command)
{
    return "Command " + std::string(command) + " not allowed by the access table";
}

std::string not_found_text(std::string_view command)
{
    return "Command " + std::string(command) + " not found";
}

std::string not_available_text(std::string_view command)
{
    return "Command " + std::string(command) + " is not available in this application";
}

std::string_view malformed_text()
{
    return "malformed bridge call";
}

// The isolated world's script refuses with the same words (bridge_scripts.h
// writes them in).
std::string_view too_large_text()
{
    static_assert(max_call_bytes == 1048576, "the refusal names the limit");
    return "the call is larger than the bridge's limit of 1 MiB (1048576 bytes)";
}

} // namespace tamsy::webview::bridge
