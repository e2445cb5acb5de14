#include "src/lib/record_writers.h"

#include <initializer_list>
#include <utility>

namespace tamsy_corvel_desktop_lib {

namespace {

void append_json_string_array(std::string& out, const std::vector<std::string>& items)
{
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        append_json_string(out, items[i]);
    }
    out += ']';
}

// Writes an object whose values are all texts, in the order given.
std::string text_object(std::initializer_list<std::pair<std::string_view, std::string_view>> members)
{
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : members) {
        if (!first)
            out += ',';
        first = false;
        append_json_string(out, name);
        out += ':';
        append_json_string(out, value);
    }
    out += '}';
    return out;
}

} // namespace

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex_digits[byte >> 4];
                out += hex_digits[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::string to_json_text(const LoginPayload& payload)
{
    return text_object({ { "email", payload.email }, { "password", payload.password } });
}

std::string to_json_text(const RegisterPayload& payload)
{
    std::string out = text_object({
        { "email", payload.email },
        { "name", payload.name },
        { "password", payload.password },
        { "password_confirmation", payload.password_confirmation },
    });
    out.pop_back();
    out += payload.terms ? ",\"terms\":true}" : ",\"terms\":false}";
    return out;
}

std::string to_json_text(const ForgotPasswordPayload& payload)
{
    return text_object({ { "email", payload.email } });
}

std::string to_json_text(const ResetPasswordPayload& payload)
{
    return text_object({
        { "code", payload.code },
        { "email", payload.email },
        { "password", payload.password },
        { "password_confirmation", payload.password_confirmation },
    });
}

std::string to_json_text(const HandoffResponse& response)
{
    return text_object({
        { "expires_at", response.expires_at },
        { "handoff_url", response.handoff_url },
        { "message", response.message },
    });
}

std::string to_json_text(const MessageResponse& response)
{
    return text_object({ { "message", response.message } });
}

std::string to_json_text(const ConnectivityResponse& response)
{
    return response.online ? "{\"online\":true}" : "{\"online\":false}";
}

std::string to_json_text(const DesktopApiError& error)
{
    std::string out = "{\"errors\":";
    if (error.errors) {
        out += '{';
        bool first = true;
        for (const auto& [name, messages] : *error.errors) {
            if (!first)
                out += ',';
            first = false;
            append_json_string(out, name);
            out += ':';
            append_json_string_array(out, messages);
        }
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"message\":";
    append_json_string(out, error.message);
    out += ",\"status\":";
    out += error.status ? std::to_string(*error.status) : "null";
    out += '}';
    return out;
}

} // namespace tamsy_corvel_desktop_lib
