#pragma once

// The grammar reader under the answer reader: it hands the tokens of JSON
// text one by one to a handler, which sees repeated keys and the order of
// the text.
//
// The handler has: start_object(), end_object(), start_array(), end_array(),
// key(std::string&, bool lone_surrogate), string(std::string&, bool
// lone_surrogate), number(std::string_view text, bool integer),
// boolean(bool), null(); each returns false to stop the reading.

#include "platform/url/utf8.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsy_corvel_desktop_lib {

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
    JsonGrammarReader(std::string_view text, Handler& handler)
        : m_text(text)
        , m_handler(handler)
    {
    }

    // True when the text is well-formed and the handler took every token.
    // On a grammar fault, failure() says where.
    bool read()
    {
        Expect expect = Expect::Value;
        for (;;) {
            skip_white_space();
            if (m_position == m_text.size())
                return malformed("unexpected end of the text");
            char c = m_text[m_position];
            switch (expect) {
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
                    continue;
                }
                if (!read_scalar())
                    return false;
                break;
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
                bool in_object = m_containers.back() == '{';
                if (c == ',') {
                    ++m_position;
                    expect = in_object ? Expect::Key : Expect::Value;
                    continue;
                }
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
                return m_position == m_text.size() || malformed("text after the value");
            }
            expect = Expect::CommaOrEnd;
        }
    }

    const std::string& failure() const { return m_failure; }

private:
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
        m_containers.push_back(container);
        return container == '{' ? m_handler.start_object() : m_handler.start_array();
    }

    // The innermost container's closing mark has been read.
    bool close()
    {
        char container = m_containers.back();
        m_containers.pop_back();
        return container == '{' ? m_handler.end_object() : m_handler.end_array();
    }

    bool malformed(std::string_view what)
    {
        m_failure = "malformed JSON at byte " + std::to_string(m_position) + ": " + std::string(what);
        return false;
    }

    void skip_white_space()
    {
        while (m_position < m_text.size()) {
            char c = m_text[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_position;
        }
    }

    bool is_digit(std::size_t at) const { return at < m_text.size() && m_text[at] >= '0' && m_text[at] <= '9'; }

    bool read_scalar()
    {
        char c = m_text[m_position];
        if (c == '"') {
            bool lone_surrogate = false;
            return read_string(lone_surrogate) && m_handler.string(m_string, lone_surrogate);
        }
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
        if (m_text[m_position++] != '0') {
            while (is_digit(m_position))
                ++m_position;
        }
        if (m_position < m_text.size() && m_text[m_position] == '.') {
            integer = false;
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

    // Reads the string at the position (its opening quotation mark) into
    // m_string, unescaped.
    bool read_string(bool& lone_surrogate)
    {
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
            if (c < 0x20)
                return malformed("control character in a string");
            if (c >= 0x80) {
                auto decoded = tamsy::url::detail::decode_utf8_at(m_text, m_position);
                if (!decoded.valid)
                    return malformed("invalid UTF-8");
                m_string.append(m_text.substr(m_position, decoded.length));
                m_position += decoded.length;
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
                    tamsy::url::detail::append_utf8(m_string, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                    continue;
                }
                m_position = after_high;
            }
            // A lone surrogate gets its three-byte form, which no record key
            // and no valid UTF-8 text can equal.
            if (*unit >= 0xD800 && *unit <= 0xDFFF)
                lone_surrogate = true;
            tamsy::url::detail::append_utf8(m_string, *unit);
        }
    }

    enum class Literal {
        True,
        False,
        Null,
    };

    std::string_view m_text;
    Handler& m_handler;
    std::size_t m_position { 0 };
    std::vector<char> m_containers;
    std::string m_string;
    std::string m_failure;
};

} // namespace tamsy_corvel_desktop_lib
