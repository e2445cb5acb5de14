/*
 * Turns the service records into compact JSON text. to_json_text walks a record's fields through
 * for_each_field, writing each field name with append_json_string and each value through the
 * append_value overload that matches the member's type. Optional values that are empty become
 * null, and field errors become an object of string arrays. The explicit instantiations at the end
 * are the only record types the template is built for.
 */
#include "src/lib/record_writers.h"

#include "src/lib/record_fields.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tamsy_corvel_desktop_lib {

namespace {

// Writes each text as a JSON string, separated by commas; an empty list gives [].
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

namespace {

// A field's value: texts as JSON strings, field errors as an object in the
// byte order of their names (std::map keeps it), absent values as null.
void append_value(std::string& out, const std::string& text)
{
    append_json_string(out, text);
}

void append_value(std::string& out, bool value)
{
    out += value ? "true" : "false";
}

void append_value(std::string& out, std::uint16_t value)
{
    out += std::to_string(value);
}

void append_value(std::string& out, const FieldErrors& errors)
{
    out += '{';
    bool first = true;
    for (const auto& [name, messages] : errors) {
        if (!first)
            out += ',';
        first = false;
        append_json_string(out, name);
        out += ':';
        append_json_string_array(out, messages);
    }
    out += '}';
}

// An empty optional writes null; otherwise the value goes to the overload for its own type, which
// covers optional FieldErrors and optional uint16_t alike.
template<typename Value>
void append_value(std::string& out, const std::optional<Value>& value)
{
    if (value)
        append_value(out, *value);
    else
        out += "null";
}

} // namespace

template<typename Record>
std::string to_json_text(const Record& record)
{
    std::string out = "{";
    for_each_field<Record>([&](const auto& field, std::size_t index) {
        // The comma goes before every field but the one at index 0, so no trailing comma is left.
        if (index)
            out += ',';
        append_json_string(out, field.name);
        out += ':';
        // The member pointer picks the member, so the overload is chosen by the member's declared
        // type.
        append_value(out, record.*field.member);
    });
    out += '}';
    return out;
}

template std::string to_json_text(const LoginPayload&);
template std::string to_json_text(const RegisterPayload&);
template std::string to_json_text(const ForgotPasswordPayload&);
template std::string to_json_text(const ResetPasswordPayload&);
template std::string to_json_text(const HandoffResponse&);
template std::string to_json_text(const MessageResponse&);
template std::string to_json_text(const ConnectivityResponse&);
template std::string to_json_text(const DesktopApiError&);

} // namespace tamsy_corvel_desktop_lib
