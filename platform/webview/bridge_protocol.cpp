#include "platform/webview/bridge_protocol.h"

namespace tamsy::webview::bridge {

namespace {

// Splits off the text up to the next '\n'; false when there is none.
bool take_line(std::string_view& rest, std::string_view& line)
{
    auto end = rest.find('\n');
    if (end == std::string_view::npos)
        return false;
    line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
}

} // namespace

Result<Call, std::string> parse_call(std::string_view text)
{
    std::string_view rest = text;
    std::string_view address, opaque, id;
    if (!take_line(rest, address) || !take_line(rest, opaque) || !take_line(rest, id))
        return unexpected(std::string("malformed bridge call"));
    if (opaque != "0" && opaque != "1")
        return unexpected(std::string("malformed bridge call"));

    auto payload = nlohmann::json::parse(rest, nullptr, false);
    if (payload.is_discarded() || !payload.is_array() || payload.size() != 2 || !payload[0].is_string())
        return unexpected(std::string("malformed bridge call"));

    Call call;
    call.frame_address = std::string(address);
    call.opaque_origin = opaque == "1";
    call.id = std::string(id);
    call.command = payload[0].get<std::string>();
    call.args = std::move(payload[1]);
    return call;
}

std::string reply_text(std::string_view id, ReplyKind kind, std::string_view body)
{
    std::string out;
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

} // namespace tamsy::webview::bridge
