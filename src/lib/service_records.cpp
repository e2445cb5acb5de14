#include "src/lib/service_records.h"

#include <nlohmann/json.hpp>

#include <array>
#include <span>

namespace tamsy_corvel_desktop_lib {

namespace {

using tamsy::Result;
using tamsy::unexpected;
using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Payload records, read from the parsed argument value.

enum class PayloadKind {
    String,
    Boolean,
};

struct PayloadField {
    std::string_view name;
    PayloadKind kind;
};

std::string_view expected_text(PayloadKind kind)
{
    return kind == PayloadKind::Boolean ? "a boolean" : "a string";
}

// How the decoder messages name a value that is not what was expected.
std::string describe_value(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string: {
        std::string text = "string ";
        append_json_string(text, value.get_ref<const std::string&>());
        return text;
    }
    case json::value_t::object:
        return "map";
    case json::value_t::array:
        return "sequence";
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    return "unknown value";
}

} // namespace

std::string invalid_type(const json& found, std::string_view expected)
{
    return "invalid type: " + describe_value(found) + ", expected " + std::string(expected);
}

namespace {

std::string invalid_length(std::size_t length, std::string_view expected)
{
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

bool has_kind(const json& value, PayloadKind kind)
{
    return kind == PayloadKind::Boolean ? value.is_boolean() : value.is_string();
}

// Finds the value of every field, in declaration order, or the decoder message.
template<std::size_t N>
Result<std::array<const json*, N>, std::string> read_payload_fields(
    const json& value, std::string_view record_name, const std::array<PayloadField, N>& fields)
{
    std::array<const json*, N> found {};
    if (value.is_object()) {
        // The object's members iterate in byte order of their keys, which is
        // the order in which kinds are checked; missing fields come after.
        for (auto member = value.begin(); member != value.end(); ++member) {
            for (std::size_t i = 0; i < N; ++i) {
                if (member.key() != fields[i].name)
                    continue;
                if (!has_kind(*member, fields[i].kind))
                    return unexpected(invalid_type(*member, expected_text(fields[i].kind)));
                found[i] = &*member;
            }
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!found[i])
                return unexpected("missing field `" + std::string(fields[i].name) + "`");
        }
        return found;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= value.size()) {
                std::string expected = "struct " + std::string(record_name) + " with " + std::to_string(N)
                    + (N == 1 ? " element" : " elements");
                return unexpected(invalid_length(value.size(), expected));
            }
            const json& element = value[i];
            if (!has_kind(element, fields[i].kind))
                return unexpected(invalid_type(element, expected_text(fields[i].kind)));
            found[i] = &element;
        }
        if (value.size() > N)
            return unexpected(invalid_length(value.size(), "fewer elements in array"));
        return found;
    }
    return unexpected(invalid_type(value, "struct " + std::string(record_name)));
}

const std::string& text_of(const json* value)
{
    return value->get_ref<const std::string&>();
}

// ---------------------------------------------------------------------------
// Answer records, read from the bytes of an answer body with the streaming
// reader, which sees repeated keys and the order of the text.

enum class AnswerKind {
    RequiredString,
    OptionalString,
    OptionalFieldErrors,
};

struct AnswerField {
    std::string_view name;
    AnswerKind kind;
};

struct AnswerValues {
    std::vector<std::optional<std::string>> strings;
    std::optional<FieldErrors> errors;
};

class AnswerReader {
public:
    using string_t = json::string_t;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using binary_t = json::binary_t;

    AnswerReader(std::string_view record_name, std::span<const AnswerField> fields)
        : m_record_name(record_name)
        , m_fields(fields)
        , m_seen(fields.size(), false)
    {
        m_values.strings.resize(fields.size());
    }

    bool finished() const { return m_state == State::Done; }
    const std::string& failure() const { return m_failure; }
    AnswerValues take_values() { return std::move(m_values); }

    bool null() { return scalar("null", Scalar::Null); }
    bool boolean(bool value) { return scalar(value ? "boolean `true`" : "boolean `false`", Scalar::Other); }
    bool number_integer(number_integer_t value)
    {
        return scalar("integer `" + std::to_string(value) + "`", Scalar::Other);
    }
    bool number_unsigned(number_unsigned_t value)
    {
        return scalar("integer `" + std::to_string(value) + "`", Scalar::Other);
    }
    bool number_float(number_float_t, const string_t& text)
    {
        return scalar("floating point `" + text + "`", Scalar::Other);
    }
    bool binary(binary_t&) { return fail("unexpected binary value"); }

    bool string(string_t& value)
    {
        switch (m_state) {
        case State::Skip:
            return skip_scalar();
        case State::FieldValue:
        case State::ArrayElement: {
            if (!take_array_slot())
                return false;
            const AnswerField& field = m_fields[m_field];
            if (field.kind == AnswerKind::OptionalFieldErrors)
                return fail(invalid_type_message("string", "a map"));
            m_values.strings[m_field] = std::move(value);
            return value_done();
        }
        case State::ErrorsItem:
            m_errors_list.push_back(std::move(value));
            return true;
        case State::Top:
            return fail(invalid_type_message("string", "struct " + std::string(m_record_name)));
        default:
            return fail(invalid_type_message("string", "a sequence"));
        }
    }

    bool start_object(std::size_t)
    {
        switch (m_state) {
        case State::Top:
            m_state = State::ObjectKey;
            m_form = Form::Object;
            return true;
        case State::Skip:
            ++m_skip_depth;
            return true;
        case State::FieldValue:
        case State::ArrayElement:
            if (!take_array_slot())
                return false;
            if (m_fields[m_field].kind != AnswerKind::OptionalFieldErrors)
                return fail(invalid_type_message("map", "a string"));
            m_errors.clear();
            m_state = State::ErrorsKey;
            return true;
        default:
            return fail(invalid_type_message("map", "a sequence"));
        }
    }

    bool key(string_t& name)
    {
        switch (m_state) {
        case State::Skip:
            return true;
        case State::ObjectKey:
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                if (m_fields[i].name != name)
                    continue;
                if (m_seen[i])
                    return fail("duplicate field `" + name + "`");
                m_seen[i] = true;
                m_field = i;
                m_state = State::FieldValue;
                return true;
            }
            m_state = State::Skip;
            m_skip_depth = 0;
            return true;
        case State::ErrorsKey:
            m_errors_key = std::move(name);
            m_state = State::ErrorsListStart;
            return true;
        default:
            return fail("unexpected key");
        }
    }

    bool end_object()
    {
        switch (m_state) {
        case State::Skip:
            return skip_end();
        case State::ObjectKey:
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                if (!m_seen[i] && m_fields[i].kind == AnswerKind::RequiredString)
                    return fail("missing field `" + std::string(m_fields[i].name) + "`");
            }
            m_state = State::Done;
            return true;
        case State::ErrorsKey:
            m_values.errors = std::move(m_errors);
            return value_done();
        default:
            return fail("unexpected end of object");
        }
    }

    bool start_array(std::size_t)
    {
        switch (m_state) {
        case State::Top:
            m_state = State::ArrayElement;
            m_form = Form::Array;
            m_field = 0;
            return true;
        case State::Skip:
            ++m_skip_depth;
            return true;
        case State::FieldValue:
        case State::ArrayElement:
            if (!take_array_slot())
                return false;
            return fail(invalid_type_message("sequence",
                m_fields[m_field].kind == AnswerKind::OptionalFieldErrors ? "a map" : "a string"));
        case State::ErrorsListStart:
            m_errors_list.clear();
            m_state = State::ErrorsItem;
            return true;
        default:
            return fail(invalid_type_message("sequence", "a string"));
        }
    }

    bool end_array()
    {
        switch (m_state) {
        case State::Skip:
            return skip_end();
        case State::ArrayElement:
            if (m_field < m_fields.size())
                return fail(invalid_length_message(m_field));
            m_state = State::Done;
            return true;
        case State::ErrorsItem:
            // A name given twice inside `errors` keeps its later list.
            m_errors[std::move(m_errors_key)] = std::move(m_errors_list);
            m_errors_key.clear();
            m_errors_list.clear();
            m_state = State::ErrorsKey;
            return true;
        default:
            return fail("unexpected end of array");
        }
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        if (m_failure.empty())
            m_failure = error.what();
        return false;
    }

private:
    enum class State {
        Top,
        ObjectKey,
        FieldValue,
        ArrayElement,
        Skip,
        ErrorsKey,
        ErrorsListStart,
        ErrorsItem,
        Done,
    };
    enum class Form {
        None,
        Object,
        Array,
    };
    enum class Scalar {
        Null,
        Other,
    };

    bool fail(std::string message)
    {
        m_failure = std::move(message);
        return false;
    }

    std::string invalid_type_message(std::string_view found, std::string_view expected) const
    {
        return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
    }

    std::string invalid_length_message(std::size_t length) const
    {
        std::string expected = "struct " + std::string(m_record_name) + " with " + std::to_string(m_fields.size())
            + (m_fields.size() == 1 ? " element" : " elements");
        return "invalid length " + std::to_string(length) + ", expected " + expected;
    }

    // In the array form, a value past the last field is one too many.
    bool take_array_slot()
    {
        if (m_state == State::ArrayElement && m_field >= m_fields.size())
            return fail("invalid length " + std::to_string(m_field + 1) + ", expected " + std::to_string(m_fields.size())
                + (m_fields.size() == 1 ? " element in sequence" : " elements in sequence"));
        return true;
    }

    // A field's value has been read completely.
    bool value_done()
    {
        if (m_form == Form::Array) {
            ++m_field;
            m_state = State::ArrayElement;
        } else {
            m_state = State::ObjectKey;
        }
        return true;
    }

    bool scalar(std::string found, Scalar kind)
    {
        switch (m_state) {
        case State::Skip:
            return skip_scalar();
        case State::FieldValue:
        case State::ArrayElement: {
            if (!take_array_slot())
                return false;
            const AnswerField& field = m_fields[m_field];
            if (kind == Scalar::Null && field.kind != AnswerKind::RequiredString)
                return value_done();
            return fail(invalid_type_message(found, field.kind == AnswerKind::OptionalFieldErrors ? "a map" : "a string"));
        }
        case State::Top:
            return fail(invalid_type_message(found, "struct " + std::string(m_record_name)));
        case State::ErrorsItem:
            return fail(invalid_type_message(found, "a string"));
        default:
            return fail(invalid_type_message(found, "a sequence"));
        }
    }

    bool skip_scalar()
    {
        if (m_skip_depth == 0)
            m_state = State::ObjectKey;
        return true;
    }

    bool skip_end()
    {
        if (--m_skip_depth == 0)
            m_state = State::ObjectKey;
        return true;
    }

    std::string_view m_record_name;
    std::span<const AnswerField> m_fields;
    std::vector<bool> m_seen;
    AnswerValues m_values;
    State m_state { State::Top };
    Form m_form { Form::None };
    std::size_t m_field { 0 };
    std::size_t m_skip_depth { 0 };
    FieldErrors m_errors;
    std::string m_errors_key;
    std::vector<std::string> m_errors_list;
    std::string m_failure;
};

Result<AnswerValues, std::string> read_answer_values(
    std::string_view body, std::string_view record_name, std::span<const AnswerField> fields)
{
    // The JSON reader would skip a byte-order mark; a body must not carry one.
    if (body.starts_with("\xEF\xBB\xBF"))
        return unexpected(std::string("byte-order mark before the value"));
    AnswerReader reader(record_name, fields);
    bool parsed = json::sax_parse(body.begin(), body.end(), &reader, json::input_format_t::json, true, false);
    if (!parsed || !reader.finished()) {
        if (reader.failure().empty())
            return unexpected(std::string("unreadable body"));
        return unexpected(reader.failure());
    }
    return reader.take_values();
}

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

constexpr std::array<PayloadField, 2> login_fields { {
    { "email", PayloadKind::String },
    { "password", PayloadKind::String },
} };
constexpr std::array<PayloadField, 5> register_fields { {
    { "email", PayloadKind::String },
    { "name", PayloadKind::String },
    { "password", PayloadKind::String },
    { "password_confirmation", PayloadKind::String },
    { "terms", PayloadKind::Boolean },
} };
constexpr std::array<PayloadField, 1> forgot_password_fields { {
    { "email", PayloadKind::String },
} };
constexpr std::array<PayloadField, 4> reset_password_fields { {
    { "code", PayloadKind::String },
    { "email", PayloadKind::String },
    { "password", PayloadKind::String },
    { "password_confirmation", PayloadKind::String },
} };

constexpr std::array<AnswerField, 3> handoff_fields { {
    { "expires_at", AnswerKind::RequiredString },
    { "handoff_url", AnswerKind::RequiredString },
    { "message", AnswerKind::RequiredString },
} };
constexpr std::array<AnswerField, 1> message_fields { {
    { "message", AnswerKind::RequiredString },
} };
constexpr std::array<AnswerField, 2> laravel_error_fields { {
    { "errors", AnswerKind::OptionalFieldErrors },
    { "message", AnswerKind::OptionalString },
} };

} // namespace

// ---------------------------------------------------------------------------

template<>
tamsy::Result<LoginPayload, std::string> read_payload<LoginPayload>(const json& value)
{
    auto fields = read_payload_fields(value, "LoginPayload", login_fields);
    if (!fields)
        return unexpected(std::move(fields).error());
    return LoginPayload { text_of((*fields)[0]), text_of((*fields)[1]) };
}

template<>
tamsy::Result<RegisterPayload, std::string> read_payload<RegisterPayload>(const json& value)
{
    auto fields = read_payload_fields(value, "RegisterPayload", register_fields);
    if (!fields)
        return unexpected(std::move(fields).error());
    return RegisterPayload { text_of((*fields)[0]), text_of((*fields)[1]), text_of((*fields)[2]),
        text_of((*fields)[3]), (*fields)[4]->get<bool>() };
}

template<>
tamsy::Result<ForgotPasswordPayload, std::string> read_payload<ForgotPasswordPayload>(const json& value)
{
    auto fields = read_payload_fields(value, "ForgotPasswordPayload", forgot_password_fields);
    if (!fields)
        return unexpected(std::move(fields).error());
    return ForgotPasswordPayload { text_of((*fields)[0]) };
}

template<>
tamsy::Result<ResetPasswordPayload, std::string> read_payload<ResetPasswordPayload>(const json& value)
{
    auto fields = read_payload_fields(value, "ResetPasswordPayload", reset_password_fields);
    if (!fields)
        return unexpected(std::move(fields).error());
    return ResetPasswordPayload { text_of((*fields)[0]), text_of((*fields)[1]), text_of((*fields)[2]),
        text_of((*fields)[3]) };
}

template<>
tamsy::Result<HandoffResponse, std::string> read_answer<HandoffResponse>(std::string_view body)
{
    auto values = read_answer_values(body, "HandoffResponse", handoff_fields);
    if (!values)
        return unexpected(std::move(values).error());
    auto& strings = values->strings;
    return HandoffResponse { std::move(*strings[0]), std::move(*strings[1]), std::move(*strings[2]) };
}

template<>
tamsy::Result<MessageResponse, std::string> read_answer<MessageResponse>(std::string_view body)
{
    auto values = read_answer_values(body, "MessageResponse", message_fields);
    if (!values)
        return unexpected(std::move(values).error());
    return MessageResponse { std::move(*values->strings[0]) };
}

template<>
tamsy::Result<LaravelErrorResponse, std::string> read_answer<LaravelErrorResponse>(std::string_view body)
{
    auto values = read_answer_values(body, "LaravelErrorResponse", laravel_error_fields);
    if (!values)
        return unexpected(std::move(values).error());
    return LaravelErrorResponse { std::move(values->errors), std::move(values->strings[1]) };
}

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

DesktopApiError desktop_api_error_from_client_failure(std::string failure_text, std::optional<std::uint16_t> failure_status)
{
    return DesktopApiError { std::nullopt, std::move(failure_text), failure_status };
}

DesktopApiError desktop_api_error_from_error_answer(std::uint16_t status, std::optional<std::string_view> body)
{
    if (body) {
        if (auto answer = read_answer<LaravelErrorResponse>(*body)) {
            std::string message = answer->message ? std::move(*answer->message) : std::string(fallback_error_message);
            return DesktopApiError { std::move(answer->errors), std::move(message), status };
        }
    }
    return DesktopApiError { std::nullopt, std::string(fallback_error_message), status };
}

DesktopApiError desktop_api_error_from_message(std::string message)
{
    return DesktopApiError { std::nullopt, std::move(message), std::nullopt };
}

} // namespace tamsy_corvel_desktop_lib
