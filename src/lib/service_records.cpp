/*
 * Reads command payloads from already parsed JSON values and service answer bodies from raw text,
 * and writes records back as JSON. Payloads go through read_payload_fields, which takes either an
 * object keyed by field name or an array in table order. Answer bodies go through
 * JsonGrammarReader, which checks the grammar and hands each token to an AnswerReader; that reader
 * is a state machine filling one slot per field, refusing repeated keys and checking required
 * fields when the object closes. The builders at the end combine these readers with a fallback
 * message into DesktopApiError values.
 */
#include "src/lib/service_records.h"

#include <nlohmann/json.hpp>

#include <array>
#include <span>
#include <utility>

namespace tamsy_corvel_desktop_lib {

namespace {

using tamsy::Result;
using tamsy::unexpected;
using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Payload records, read from the parsed argument value.

enum class PayloadKind {
    // String fields accept only a JSON string and Boolean fields only a JSON boolean; numbers or
    // null are refused for both.
    String,
    Boolean,
};

// One expected field: its key in the object form, and its place in the table gives its position in
// the array form.
struct PayloadField {
    std::string_view name;
    PayloadKind kind;
};

// Supplies the expected half of an invalid type message.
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
    // Signed and unsigned integers are told apart by the parser's stored type, so both print
    // exactly; e.g. -3 gives integer `-3`.
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
        // Floating point values reuse the library's dump, so 1.5 appears as floating point `1.5`.
        return "floating point `" + value.dump() + "`";
    case json::value_t::string: {
        std::string text = "string ";
        // The text is quoted and escaped as JSON, so a newline inside shows as \n rather than
        // breaking the message.
        append_json_string(text, value.get_ref<const std::string&>());
        return text;
    }
    case json::value_t::object:
        return "map";
    case json::value_t::array:
        return "sequence";
    // Binary and discarded values fall through to the generic unknown value text.
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    return "unknown value";
}

} // namespace

// Example: the number 5 where a string is wanted gives invalid type: integer `5`, expected a
// string.
std::string invalid_type(const json& found, std::string_view expected)
{
    return "invalid type: " + describe_value(found) + ", expected " + std::string(expected);
}

namespace {

// Example: invalid length 1, expected struct LoginPayload with 2 elements.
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
    // Null entries mark fields not found yet; the stored pointers point into value and are only
    // valid while it lives.
    std::array<const json*, N> found {};
    if (value.is_object()) {
        // The object's members iterate in byte order of their keys, which is
        // the order in which kinds are checked; missing fields come after.
        for (auto member = value.begin(); member != value.end(); ++member) {
            // Each member key is compared with every field, so a key that matches no field is
            // passed over without error.
            for (std::size_t i = 0; i < N; ++i) {
                if (member.key() != fields[i].name)
                    continue;
                if (!has_kind(*member, fields[i].kind))
                    return unexpected(invalid_type(*member, expected_text(fields[i].kind)));
                // Keeps the address of the member's value, not a copy.
                found[i] = &*member;
            }
        }
        // Missing fields are reported in table order, and only after every present field passed
        // its kind check; e.g. {"email":5} for LoginPayload fails on the type before the missing
        // password.
        for (std::size_t i = 0; i < N; ++i) {
            if (!found[i])
                return unexpected("missing field `" + std::string(fields[i].name) + "`");
        }
        return found;
    }
    if (value.is_array()) {
        // The array form matches elements to fields by position.
        for (std::size_t i = 0; i < N; ++i) {
            // A short array fails at its first missing slot, after the earlier elements passed;
            // e.g. ["a"] for LoginPayload gives invalid length 1, expected struct LoginPayload
            // with 2 elements.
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
        // Extra elements are checked only after all N matched, so a wrong kind among the first N
        // is reported before the length.
        if (value.size() > N)
            return unexpected(invalid_length(value.size(), "fewer elements in array"));
        return found;
    }
    // Anything but an object or array, e.g. null, gives invalid type: null, expected struct
    // LoginPayload.
    return unexpected(invalid_type(value, "struct " + std::string(record_name)));
}

// Precondition: the pointer came from read_payload_fields for a String field, so it is set and
// holds a string.
const std::string& text_of(const json* value)
{
    return value->get_ref<const std::string&>();
}

// ---------------------------------------------------------------------------
// Answer records, read from the bytes of an answer body. The grammar reader
// below hands the text's tokens one by one to the record's reader, which sees
// repeated keys and the order of the text.

// Reads JSON text by its grammar alone: exactly one value, JSON white space
// around it, strings in UTF-8. Numbers are checked but never converted: no
// field of an answer record takes one, so a number of any size is as good as
// any other where it is only skipped. A \u escape of a surrogate without its
// partner is well-formed JSON too; such a string has no UTF-8 form, so it is
// handed on with a flag and its reader decides.
//
// Nesting is kept on an explicit stack, so a deeply nested body costs memory
// in proportion to its size, never the call stack.
template<typename Handler>
class JsonGrammarReader {
public:
    // Both the text view and the handler are kept by reference, so both must outlive the reader.
    JsonGrammarReader(std::string_view text, Handler& handler)
        : m_text(text)
        , m_handler(handler)
    {
    }

    // True when the text is well-formed and the handler took every token.
    // On a grammar fault, failure() says where.
    bool read()
    {
        // expect names what the next token may be; a finished value drops to the bottom of the
        // loop, which either ends the read or waits for a comma or a closer.
        Expect expect = Expect::Value;
        for (;;) {
            skip_white_space();
            // An empty body, one of white space only, or one cut off inside a container all fail
            // here.
            if (m_position == m_text.size())
                return malformed("unexpected end of the text");
            char c = m_text[m_position];
            switch (expect) {
            // Only right after "[" may "]" close at once, so [] is accepted but [1,] is not: after
            // a comma expect is Value.
            case Expect::ValueOrEnd:
                if (c == ']') {
                    ++m_position;
                    if (!close())
                        return false;
                    break;
                }
                [[fallthrough]];
            case Expect::Value:
                if (c == '{' || c == '[') {
                    ++m_position;
                    if (!open(c))
                        return false;
                    expect = c == '{' ? Expect::KeyOrEnd : Expect::ValueOrEnd;
                    // Opening a container does not finish a value, so the step that handles a
                    // finished value is skipped.
                    continue;
                }
                if (!read_scalar())
                    return false;
                break;
            // Only right after "{" may "}" close at once; after a comma the state is Key, so
            // {"a":1,} fails.
            case Expect::KeyOrEnd:
                if (c == '}') {
                    ++m_position;
                    if (!close())
                        return false;
                    break;
                }
                [[fallthrough]];
            case Expect::Key: {
                if (c != '"')
                    return malformed("a key must be a string");
                bool lone_surrogate = false;
                if (!read_string(lone_surrogate))
                    return false;
                // When the handler refuses, this reader's failure stays empty and the handler's
                // own failure holds the reason.
                if (!m_handler.key(m_string, lone_surrogate))
                    return false;
                expect = Expect::Colon;
                continue;
            }
            case Expect::Colon:
                if (c != ':')
                    return malformed("a colon must follow a key");
                ++m_position;
                expect = Expect::Value;
                continue;
            case Expect::CommaOrEnd: {
                // CommaOrEnd is only set while a container is open, so m_containers is never empty
                // here.
                bool in_object = m_containers.back() == '{';
                if (c == ',') {
                    ++m_position;
                    expect = in_object ? Expect::Key : Expect::Value;
                    continue;
                }
                // A mismatched closer, e.g. [1}, fails here.
                if (c != (in_object ? '}' : ']'))
                    return malformed("a comma or the end of the container must follow a value");
                ++m_position;
                if (!close())
                    return false;
                break;
            }
            }
            // A value has ended.
            if (m_containers.empty()) {
                skip_white_space();
                // malformed returns false, so the result is false exactly when bytes follow the
                // value.
                return m_position == m_text.size() || malformed("text after the value");
            }
            expect = Expect::CommaOrEnd;
        }
    }

    const std::string& failure() const { return m_failure; }

private:
    // The states of read(): what the next non-white byte must begin.
    enum class Expect {
        Value,
        // After "[": a value or "]".
        ValueOrEnd,
        // After "{": a key or "}".
        KeyOrEnd,
        // After "," in an object.
        Key,
        Colon,
        CommaOrEnd,
    };

    // "{" or "[" has been read.
    bool open(char container)
    {
        // The stack holds one byte per open container, so its depth is bounded only by the text's
        // length.
        m_containers.push_back(container);
        return container == '{' ? m_handler.start_object() : m_handler.start_array();
    }

    // The innermost container's closing mark has been read.
    bool close()
    {
        // Only called with a matching open container: ValueOrEnd and KeyOrEnd follow an open, and
        // CommaOrEnd checked the closer against back().
        char container = m_containers.back();
        m_containers.pop_back();
        return container == '{' ? m_handler.end_object() : m_handler.end_array();
    }

    bool malformed(std::string_view what)
    {
        // Example: for {1 the message is malformed JSON at byte 1: a key must be a string.
        m_failure = "malformed JSON at byte " + std::to_string(m_position) + ": " + std::string(what);
        return false;
    }

    void skip_white_space()
    {
        while (m_position < m_text.size()) {
            char c = m_text[m_position];
            // Only the four JSON white space bytes are skipped; any other byte, a form feed
            // included, ends the skip and must start the next token.
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_position;
        }
    }

    // Bounds-checked, so a number at the very end of the text stops without reading past it.
    bool is_digit(std::size_t at) const { return at < m_text.size() && m_text[at] >= '0' && m_text[at] <= '9'; }

    bool read_scalar()
    {
        char c = m_text[m_position];
        if (c == '"') {
            bool lone_surrogate = false;
            return read_string(lone_surrogate) && m_handler.string(m_string, lone_surrogate);
        }
        // Literals are matched by prefix only: nullx reads null, and the x then fails as the next
        // token.
        for (auto [word, kind] : { std::pair { std::string_view("true"), Literal::True },
                 std::pair { std::string_view("false"), Literal::False }, std::pair { std::string_view("null"), Literal::Null } }) {
            if (m_text.substr(m_position, word.size()) != word)
                continue;
            m_position += word.size();
            return kind == Literal::Null ? m_handler.null() : m_handler.boolean(kind == Literal::True);
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return read_number();
        return malformed("not the start of a value");
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool read_number()
    {
        std::size_t start = m_position;
        bool integer = true;
        if (m_text[m_position] == '-')
            ++m_position;
        if (!is_digit(m_position))
            return malformed("a digit must follow the minus sign");
        // A leading 0 ends the integer part, so 012 reads 0 and then fails on 12 as text after the
        // value.
        if (m_text[m_position++] != '0') {
            while (is_digit(m_position))
                ++m_position;
        }
        if (m_position < m_text.size() && m_text[m_position] == '.') {
            integer = false;
            // The increment steps over the point before the check, so 1. fails while 1.5 passes.
            if (!is_digit(++m_position))
                return malformed("a digit must follow the decimal point");
            while (is_digit(m_position))
                ++m_position;
        }
        if (m_position < m_text.size() && (m_text[m_position] == 'e' || m_text[m_position] == 'E')) {
            integer = false;
            ++m_position;
            if (m_position < m_text.size() && (m_text[m_position] == '+' || m_text[m_position] == '-'))
                ++m_position;
            if (!is_digit(m_position))
                return malformed("a digit must follow the exponent mark");
            while (is_digit(m_position))
                ++m_position;
        }
        // The handler gets the exact digits; integer turns false once a fraction or exponent
        // appears, so 1e3 is reported as floating point.
        return m_handler.number(m_text.substr(start, m_position - start), integer);
    }

    // Four hexadecimal digits at the position, or nullopt.
    std::optional<char32_t> read_hex4()
    {
        if (m_text.size() - m_position < 4)
            return std::nullopt;
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_text[m_position++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<char32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return unit;
    }

    // Appends a code point in UTF-8; a lone surrogate gets the same three-byte
    // form, which no record key and no valid UTF-8 text can equal.
    void append_code_point(char32_t point)
    {
        // Example: U+00E9 is below 0x800 and becomes the two bytes C3 A9.
        if (point < 0x80) {
            m_string += static_cast<char>(point);
        } else if (point < 0x800) {
            m_string += static_cast<char>(0xC0 | (point >> 6));
            m_string += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            m_string += static_cast<char>(0xE0 | (point >> 12));
            m_string += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            m_string += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            // Only a surrogate pair reaches this branch, and a pair gives at most 0x10FFFF, so the
            // lead byte is at most F4.
            m_string += static_cast<char>(0xF0 | (point >> 18));
            m_string += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            m_string += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            m_string += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence at the position, or 0.
    std::size_t utf8_sequence_length() const
    {
        // Bytes past the end read as 0, which no range below accepts, so a sequence cut off by the
        // end of the text gives 0.
        auto byte = [&](std::size_t offset) -> unsigned {
            return m_position + offset < m_text.size() ? static_cast<unsigned char>(m_text[m_position + offset]) : 0;
        };
        auto continuation = [&](std::size_t offset, unsigned low = 0x80, unsigned high = 0xBF) {
            return byte(offset) >= low && byte(offset) <= high;
        };
        unsigned lead = byte(0);
        // C0 and C1 are left out because they could only begin overlong two-byte forms.
        if (lead >= 0xC2 && lead <= 0xDF)
            return continuation(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            // No overlong forms, no encoded surrogates.
            unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
            unsigned high = lead == 0xED ? 0x9F : 0xBF;
            // Example: ED A0 80 would encode U+D800 and fails the 9F bound on its second byte; E0
            // 80 80 is overlong and fails the A0 bound.
            return continuation(1, low, high) && continuation(2) ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            // F0 needs a second byte of at least 90 and F4 one of at most 8F, which keeps
            // four-byte forms between U+10000 and U+10FFFF.
            unsigned low = lead == 0xF0 ? 0x90 : 0x80;
            unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
            return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
        }
        return 0;
    }

    // Reads the string at the position (its opening quotation mark) into
    // m_string, unescaped.
    bool read_string(bool& lone_surrogate)
    {
        // m_string is reused for every string token, and the handler may move it out, so it is
        // cleared before each read.
        m_string.clear();
        ++m_position;
        for (;;) {
            if (m_position == m_text.size())
                return malformed("unterminated string");
            auto c = static_cast<unsigned char>(m_text[m_position]);
            if (c == '"') {
                ++m_position;
                return true;
            }
            // Raw control bytes, a literal tab or newline among them, must be escaped in JSON
            // text.
            if (c < 0x20)
                return malformed("control character in a string");
            // Raw UTF-8 is copied unchanged once its sequence is valid, so multi-byte text needs
            // no re-encoding.
            if (c >= 0x80) {
                std::size_t length = utf8_sequence_length();
                if (!length)
                    return malformed("invalid UTF-8");
                m_string.append(m_text.substr(m_position, length));
                m_position += length;
                continue;
            }
            ++m_position;
            if (c != '\\') {
                m_string += static_cast<char>(c);
                continue;
            }
            if (m_position == m_text.size())
                return malformed("unterminated string");
            char escape = m_text[m_position++];
            switch (escape) {
            case '"':
            case '\\':
            // An escaped solidus is accepted and becomes a plain slash.
            case '/':
                m_string += escape;
                continue;
            case 'b':
                m_string += '\b';
                continue;
            case 'f':
                m_string += '\f';
                continue;
            case 'n':
                m_string += '\n';
                continue;
            case 'r':
                m_string += '\r';
                continue;
            case 't':
                m_string += '\t';
                continue;
            case 'u':
                break;
            default:
                return malformed("unknown escape");
            }
            auto unit = read_hex4();
            if (!unit)
                return malformed("a \\u escape needs four hexadecimal digits");
            if (*unit >= 0xD800 && *unit <= 0xDBFF && m_text.substr(m_position, 2) == "\\u") {
                // A high surrogate pairs with a low one that follows at once;
                // anything else after it is read on its own.
                std::size_t after_high = m_position;
                m_position += 2;
                auto low = read_hex4();
                if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    append_code_point(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                    continue;
                }
                m_position = after_high;
            }
            // A lone high or low surrogate is kept in its three-byte form and flagged, and the
            // handler decides whether to refuse it.
            if (*unit >= 0xD800 && *unit <= 0xDFFF)
                lone_surrogate = true;
            append_code_point(*unit);
        }
    }

    enum class Literal {
        True,
        False,
        Null,
    };

    std::string_view m_text;
    Handler& m_handler;
    // A byte offset into m_text; failure messages report it.
    std::size_t m_position { 0 };
    std::vector<char> m_containers;
    std::string m_string;
    std::string m_failure;
};

enum class AnswerKind {
    // RequiredString must be present and a string; the other two kinds may be absent or null.
    RequiredString,
    OptionalString,
    OptionalFieldErrors,
};

struct AnswerField {
    std::string_view name;
    AnswerKind kind;
};

// One string slot per field in table order, plus the errors map; a slot stays empty while its
// field is absent or null.
struct AnswerValues {
    std::vector<std::optional<std::string>> strings;
    std::optional<FieldErrors> errors;
};

// Builds one answer record from the grammar reader's tokens. A member whose
// key is not the record's is skipped whatever its value holds.
class AnswerReader {
public:
    // The fields span is not copied and must outlive the reader; m_seen and the string slots are
    // sized to it.
    AnswerReader(std::string_view record_name, std::span<const AnswerField> fields)
        : m_record_name(record_name)
        , m_fields(fields)
        , m_seen(fields.size(), false)
    {
        m_values.strings.resize(fields.size());
    }

    bool finished() const { return m_state == State::Done; }
    const std::string& failure() const { return m_failure; }
    // Moves the values out, so it is meant to be called once, after finished() is true.
    AnswerValues take_values() { return std::move(m_values); }

    // Each scalar token carries its own description, used only if it ends up as a type error.
    bool null() { return scalar("null", Scalar::Null); }
    bool boolean(bool value) { return scalar(value ? "boolean `true`" : "boolean `false`", Scalar::Other); }
    bool number(std::string_view text, bool integer)
    {
        return scalar((integer ? "integer `" : "floating point `") + std::string(text) + "`", Scalar::Other);
    }

    bool string(std::string& value, bool lone_surrogate)
    {
        switch (m_state) {
        // Skip means the value of a member whose key is not the record's is being passed over.
        case State::Skip:
            return skip_scalar();
        case State::FieldValue:
        case State::ArrayElement: {
            if (!take_array_slot())
                return false;
            const AnswerField& field = m_fields[m_field];
            // A string where the errors map belongs is a type error.
            if (field.kind == AnswerKind::OptionalFieldErrors)
                return fail(invalid_type_message("string", "a map"));
            if (lone_surrogate)
                return fail(lone_surrogate_message());
            // Moved out of the grammar reader's buffer, which read_string clears before its next
            // use.
            m_values.strings[m_field] = std::move(value);
            return value_done();
        }
        // Strings inside a list under errors are collected with no limit on their count.
        case State::ErrorsItem:
            if (lone_surrogate)
                return fail(lone_surrogate_message());
            m_errors_list.push_back(std::move(value));
            return true;
        // A bare top-level string is not a record.
        case State::Top:
            return fail(invalid_type_message("string", "struct " + std::string(m_record_name)));
        // In practice this is ErrorsListStart, a value under a name inside errors, which must be a
        // list.
        default:
            return fail(invalid_type_message("string", "a sequence"));
        }
    }

    bool start_object()
    {
        switch (m_state) {
        // A top-level object reads fields by name; which form was used decides what value_done
        // does later.
        case State::Top:
            m_state = State::ObjectKey;
            m_form = Form::Object;
            return true;
        case State::Skip:
            // Nested containers inside a skipped value deepen the skip, so their own closers do
            // not end it early.
            ++m_skip_depth;
            return true;
        case State::FieldValue:
        case State::ArrayElement:
            if (!take_array_slot())
                return false;
            if (m_fields[m_field].kind != AnswerKind::OptionalFieldErrors)
                return fail(invalid_type_message("map", "a string"));
            // Clears the map before filling it, so only this errors object's names end up in it.
            m_errors.clear();
            m_state = State::ErrorsKey;
            return true;
        default:
            return fail(invalid_type_message("map", "a sequence"));
        }
    }

    bool key(std::string& name, bool lone_surrogate)
    {
        switch (m_state) {
        case State::Skip:
            return true;
        case State::ObjectKey:
            // A key with a lone surrogate equals no field's name.
            for (std::size_t i = 0; i < m_fields.size() && !lone_surrogate; ++i) {
                if (m_fields[i].name != name)
                    continue;
                // A repeated record key fails even when both values agree; e.g. two message keys
                // give duplicate field `message`.
                if (m_seen[i])
                    return fail("duplicate field `" + name + "`");
                m_seen[i] = true;
                m_field = i;
                m_state = State::FieldValue;
                return true;
            }
            // An unknown key starts a skip at depth 0; skip_scalar or skip_end returns to
            // ObjectKey when its value is done.
            m_state = State::Skip;
            m_skip_depth = 0;
            return true;
        case State::ErrorsKey:
            if (lone_surrogate)
                return fail(lone_surrogate_message());
            // Names inside errors are taken whatever their text, as long as they are valid UTF-8.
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
            // Only RequiredString fields must have been seen; optional ones keep their empty
            // slots.
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                if (!m_seen[i] && m_fields[i].kind == AnswerKind::RequiredString)
                    return fail("missing field `" + std::string(m_fields[i].name) + "`");
            }
            m_state = State::Done;
            return true;
        case State::ErrorsKey:
            // The map is stored only when its object closes, so a failure midway leaves
            // values.errors empty.
            m_values.errors = std::move(m_errors);
            return value_done();
        default:
            return fail("unexpected end of object");
        }
    }

    bool start_array()
    {
        switch (m_state) {
        case State::Top:
            // The array form assigns values to fields by position, starting at field 0.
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
            // No field accepts a list, so once its slot exists an array value is always a type
            // error.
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
            // A short array fails here; e.g. one element for HandoffResponse gives invalid length
            // 1, expected struct HandoffResponse with 3 elements.
            if (m_field < m_fields.size())
                return fail(invalid_length_message(m_field));
            m_state = State::Done;
            return true;
        case State::ErrorsItem:
            // A name given twice inside `errors` keeps its later list.
            m_errors[std::move(m_errors_key)] = std::move(m_errors_list);
            // The moved-from key and list are cleared, so the next name starts from empty.
            m_errors_key.clear();
            m_errors_list.clear();
            m_state = State::ErrorsKey;
            return true;
        default:
            return fail("unexpected end of array");
        }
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

    // The record's texts are UTF-8, which cannot hold a lone surrogate.
    static std::string lone_surrogate_message() { return "lone surrogate in a text the record keeps"; }

    // In the array form, a value past the last field is one too many.
    bool take_array_slot()
    {
        // Example: a fourth element for HandoffResponse gives invalid length 4, expected 3
        // elements in sequence.
        if (m_state == State::ArrayElement && m_field >= m_fields.size())
            return fail("invalid length " + std::to_string(m_field + 1) + ", expected " + std::to_string(m_fields.size())
                + (m_fields.size() == 1 ? " element in sequence" : " elements in sequence"));
        return true;
    }

    // A field's value has been read completely.
    bool value_done()
    {
        // In the array form the next value fills the next field; in the object form the next token
        // must be a key or the closer.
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
            // null means absent for an optional field and leaves its slot empty; a required field
            // refuses null in both forms.
            if (kind == Scalar::Null && field.kind != AnswerKind::RequiredString)
                return value_done();
            return fail(invalid_type_message(found, field.kind == AnswerKind::OptionalFieldErrors ? "a map" : "a string"));
        }
        case State::Top:
            return fail(invalid_type_message(found, "struct " + std::string(m_record_name)));
        // Lists under errors take strings only.
        case State::ErrorsItem:
            return fail(invalid_type_message(found, "a string"));
        default:
            return fail(invalid_type_message(found, "a sequence"));
        }
    }

    bool skip_scalar()
    {
        // A scalar at depth 0 is the skipped member's whole value; deeper ones sit inside a
        // skipped container.
        if (m_skip_depth == 0)
            m_state = State::ObjectKey;
        return true;
    }

    bool skip_end()
    {
        // The depth counts open containers in the skipped value; closing the last one returns to
        // reading keys.
        if (--m_skip_depth == 0)
            m_state = State::ObjectKey;
        return true;
    }

    std::string_view m_record_name;
    std::span<const AnswerField> m_fields;
    // Fields already given by key in the object form, for the duplicate and required checks.
    std::vector<bool> m_seen;
    AnswerValues m_values;
    State m_state { State::Top };
    Form m_form { Form::None };
    // In the object form, the field whose value comes next; in the array form, the number of
    // values taken so far.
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
    AnswerReader reader(record_name, fields);
    JsonGrammarReader grammar(body, reader);
    // A grammar fault is reported first; otherwise the handler refused a token and its own failure
    // holds the reason.
    if (!grammar.read() || !reader.finished()) {
        if (!grammar.failure().empty())
            return unexpected(grammar.failure());
        if (!reader.failure().empty())
            return unexpected(reader.failure());
        // Reached only if neither reader left a message.
        return unexpected(std::string("unreadable body"));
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
    // Names and values are both escaped and written in the order given, e.g. {"email":"a"}.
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

// The names are in byte order, the order object members iterate in; the same order gives each
// field's position in the array form and the order missing fields are reported.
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

// All three are required, so a HandoffResponse is never built with an empty slot.
constexpr std::array<AnswerField, 3> handoff_fields { {
    { "expires_at", AnswerKind::RequiredString },
    { "handoff_url", AnswerKind::RequiredString },
    { "message", AnswerKind::RequiredString },
} };
constexpr std::array<AnswerField, 1> message_fields { {
    { "message", AnswerKind::RequiredString },
} };
// Both may be absent; errors is slot 0 and message slot 1, which is why the message is read as
// strings[1].
constexpr std::array<AnswerField, 2> laravel_error_fields { {
    { "errors", AnswerKind::OptionalFieldErrors },
    { "message", AnswerKind::OptionalString },
} };

} // namespace

// ---------------------------------------------------------------------------

template<>
tamsy::Result<LoginPayload, std::string> read_payload<LoginPayload>(const json& value)
{
    // Positions 0 and 1 are email and password, by the table order.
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
    // Position 4 is terms, already checked to be a boolean.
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
    // Every slot is set: each field is RequiredString, so the reader fails on any missing or null
    // one.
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
    // strings[0] is never filled, since the errors field only ever fills the errors map.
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
    // Drops the closing brace text_object wrote, so the boolean terms can follow; the result ends
    // ,"terms":true}.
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
    // The only field is a boolean, so both outputs are fixed texts.
    return response.online ? "{\"online\":true}" : "{\"online\":false}";
}

std::string to_json_text(const DesktopApiError& error)
{
    // All three keys are always written, in this order, with null standing for an absent errors
    // map or status.
    std::string out = "{\"errors\":";
    if (error.errors) {
        out += '{';
        bool first = true;
        // FieldErrors iterates by name in byte order, so the output's names come sorted.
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
    // The status prints as a plain decimal number, e.g. 422.
    out += error.status ? std::to_string(*error.status) : "null";
    out += '}';
    return out;
}

// A failure before any answer: no field errors, the given text, and the status only if one was
// known.
DesktopApiError desktop_api_error_from_client_failure(std::string failure_text, std::optional<std::uint16_t> failure_status)
{
    return DesktopApiError { std::nullopt, std::move(failure_text), failure_status };
}

DesktopApiError desktop_api_error_from_error_answer(std::uint16_t status, std::optional<std::string_view> body)
{
    // A body that is absent or does not read as the error record gives the fallback message and no
    // field errors, but keeps the status.
    if (body) {
        if (auto answer = read_answer<LaravelErrorResponse>(*body)) {
            // A readable body without a message also takes the fallback message, while its field
            // errors are kept.
            std::string message = answer->message ? std::move(*answer->message) : std::string(fallback_error_message);
            return DesktopApiError { std::move(answer->errors), std::move(message), status };
        }
    }
    return DesktopApiError { std::nullopt, std::string(fallback_error_message), status };
}

// Carries only the message: no status and no field errors.
DesktopApiError desktop_api_error_from_message(std::string message)
{
    return DesktopApiError { std::nullopt, std::move(message), std::nullopt };
}

} // namespace tamsy_corvel_desktop_lib
