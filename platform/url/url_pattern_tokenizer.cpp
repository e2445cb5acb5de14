#include "platform/url/url_pattern_tokenizer.h"

#include "platform/url/utf8.h"

#include <unicode/uchar.h>

#include <string>
#include <utility>

namespace tamsy::url::pattern_detail {

namespace {

bool is_ascii(char32_t c)
{
    return c < 0x80;
}

// The tokenizer's indexes are byte offsets into the UTF-8 input, where the
// standard counts code points; a code point is read with the one UTF-8
// decoder, an ill-formed sequence as U+FFFD over the bytes it takes, so every
// index still lands on the input. "The last code point" is the one whose
// next index is the input's end.
// https://urlpattern.spec.whatwg.org/#tokenizer
class Tokenizer {
public:
    Tokenizer(std::string_view input, TokenizePolicy policy)
        : m_input(input)
        , m_policy(policy)
    {
    }

    // https://urlpattern.spec.whatwg.org/#tokenize
    Result<std::vector<Token>, PatternError> run()
    {
        // 4. One code point at a time, each adding at most one token.
        while (m_index < m_input.size()) {
            // 4.1.
            seek_and_get_next_code_point(m_index);
            if (!step())
                return unexpected(PatternError { std::move(m_error) });
        }
        // 5.
        add_token_with_default_length(TokenType::End, m_index, m_index);
        // 6.
        return std::move(m_tokens);
    }

private:
    // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
    void get_next_code_point()
    {
        // 1-2. The code point at the next index, and the index after it.
        const detail::DecodedCodePoint decoded = detail::decode_utf8_at(m_input, m_next_index);
        m_code_point = decoded.value;
        m_next_index += decoded.length;
    }

    // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
    void seek_and_get_next_code_point(size_t index)
    {
        m_next_index = index;
        get_next_code_point();
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token
    void add_token(TokenType type, size_t next_position, size_t value_position, size_t value_length)
    {
        // 1-5.
        m_tokens.push_back(Token { type, m_index, m_input.substr(value_position, value_length) });
        // 6.
        m_index = next_position;
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
    void add_token_with_default_length(TokenType type, size_t next_position, size_t value_position)
    {
        add_token(type, next_position, value_position, next_position - value_position);
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
    void add_token_with_default_position_and_length(TokenType type)
    {
        add_token_with_default_length(type, m_next_index, m_index);
    }

    // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
    // Returns whether tokenizing goes on.
    bool tokenizing_error(size_t next_position, size_t value_position, std::string message)
    {
        // 1. Strict parsing fails, with a message that says why.
        if (m_policy == TokenizePolicy::Strict) {
            m_error = std::move(message);
            return false;
        }
        // 3. Lenient parsing keeps the text as an invalid-char token.
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return true;
    }

    bool at_last_code_point() const { return m_next_index >= m_input.size(); }

    // https://urlpattern.spec.whatwg.org/#tokenize, steps 4.2-4.9.
    bool step()
    {
        switch (m_code_point) {
        // 4.2.
        case '*':
            add_token_with_default_position_and_length(TokenType::Asterisk);
            return true;
        // 4.3.
        case '+':
        case '?':
            add_token_with_default_position_and_length(TokenType::OtherModifier);
            return true;
        // 4.4. A backslash escapes the code point after it.
        case '\\': {
            // 4.4.1.
            if (at_last_code_point())
                return tokenizing_error(m_next_index, m_index, "pattern ends with a backslash");
            // 4.4.2-4.4.4.
            const size_t escaped_index = m_next_index;
            get_next_code_point();
            add_token_with_default_length(TokenType::EscapedChar, m_next_index, escaped_index);
            return true;
        }
        // 4.5.
        case '{':
            add_token_with_default_position_and_length(TokenType::Open);
            return true;
        // 4.6.
        case '}':
            add_token_with_default_position_and_length(TokenType::Close);
            return true;
        // 4.7.
        case ':':
            return name();
        // 4.8.
        case '(':
            return regexp();
        // 4.9.
        default:
            add_token_with_default_position_and_length(TokenType::Char);
            return true;
        }
    }

    // https://urlpattern.spec.whatwg.org/#tokenize, step 4.7: ":" and a name.
    bool name()
    {
        // 4.7.1-4.7.2.
        size_t name_position = m_next_index;
        const size_t name_start = name_position;
        // 4.7.3. The longest run of name code points.
        while (name_position < m_input.size()) {
            seek_and_get_next_code_point(name_position);
            const NamePosition position = name_position == name_start ? NamePosition::First : NamePosition::Rest;
            if (!is_valid_name_code_point(m_code_point, position))
                break;
            name_position = m_next_index;
        }
        // 4.7.4.
        if (name_position <= name_start)
            return tokenizing_error(name_start, m_index, "a ':' must be followed by a group name");
        // 4.7.5.
        add_token_with_default_length(TokenType::Name, name_position, name_start);
        return true;
    }

    // https://urlpattern.spec.whatwg.org/#tokenize, step 4.8: a regular
    // expression group, up to its balancing ")".
    bool regexp()
    {
        // 4.8.1-4.8.3.
        unsigned depth = 1;
        size_t regexp_position = m_next_index;
        const size_t regexp_start = regexp_position;
        // 4.8.5. An error returns at once: step 4.8.6 would skip the rest.
        while (regexp_position < m_input.size()) {
            // 4.8.5.1.
            seek_and_get_next_code_point(regexp_position);
            // 4.8.5.2.
            if (!is_ascii(m_code_point))
                return tokenizing_error(regexp_start, m_index, "a regular expression group holds a non-ASCII character");
            // 4.8.5.3.
            if (regexp_position == regexp_start && m_code_point == '?')
                return tokenizing_error(regexp_start, m_index, "a regular expression group must not start with '?'");
            // 4.8.5.4. A backslash takes the code point after it along.
            if (m_code_point == '\\') {
                if (at_last_code_point())
                    return tokenizing_error(regexp_start, m_index, "a regular expression group ends with a backslash");
                get_next_code_point();
                if (!is_ascii(m_code_point))
                    return tokenizing_error(regexp_start, m_index,
                        "a regular expression group holds a non-ASCII character");
                regexp_position = m_next_index;
                continue;
            }
            if (m_code_point == ')') {
                // 4.8.5.5.
                if (--depth == 0) {
                    regexp_position = m_next_index;
                    break;
                }
            } else if (m_code_point == '(') {
                // 4.8.5.6. Only non-capturing groups may nest.
                ++depth;
                if (at_last_code_point())
                    return tokenizing_error(regexp_start, m_index, "unterminated regular expression group");
                const size_t temporary_position = m_next_index;
                get_next_code_point();
                if (m_code_point != '?')
                    return tokenizing_error(regexp_start, m_index,
                        "a group inside a regular expression group must start with '(?'");
                m_next_index = temporary_position;
            }
            // 4.8.5.7.
            regexp_position = m_next_index;
        }
        // 4.8.7.
        if (depth != 0)
            return tokenizing_error(regexp_start, m_index, "unterminated regular expression group");
        // 4.8.8-4.8.9.
        const size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0)
            return tokenizing_error(regexp_start, m_index, "empty regular expression group");
        // 4.8.10.
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
        return true;
    }

    std::string_view m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    size_t m_index { 0 };
    size_t m_next_index { 0 };
    char32_t m_code_point { 0 };
    std::string m_error;
};

} // namespace

Result<std::vector<Token>, PatternError> tokenize(std::string_view input, TokenizePolicy policy)
{
    return Tokenizer(input, policy).run();
}

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t code_point, NamePosition position)
{
    // 1-2. ECMAScript's IdentifierStart and IdentifierPart: ID_Start or
    // ID_Continue, '$', and '_' or ZWNJ and ZWJ.
    if (code_point == '$')
        return true;
    const auto c = static_cast<UChar32>(code_point);
    if (position == NamePosition::First)
        return code_point == '_' || u_hasBinaryProperty(c, UCHAR_ID_START);
    return code_point == 0x200C || code_point == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

char32_t first_code_point(std::string_view text)
{
    return text.empty() ? 0 : detail::decode_utf8_at(text, 0).value;
}

} // namespace tamsy::url::pattern_detail
