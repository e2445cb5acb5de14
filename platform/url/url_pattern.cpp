#include "platform/url/url_pattern.h"

#include "platform/url/percent_encoding.h"
#include "platform/url/url_parser.h"
#include "platform/url/url_pattern_matcher.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <string>
#include <utility>

namespace tamsy::url {

namespace pattern_detail {

// One component compiled: its normalized text, the matcher, and the names of
// its groups in the order of their captures.
struct CompiledComponent {
    std::string pattern_string;
    Program program;
    std::vector<std::string> group_names;
    bool has_regexp_groups { false };
    // Fast path for test(): plain text, and a wildcard with an optional
    // prefix ("*", "/*"), the shapes of the access table's patterns, need no
    // machine run.
    enum class Shape : uint8_t { General, PrefixThenAnything, Literal };
    Shape shape { Shape::General };
    std::string literal;

    bool test(std::string_view input) const
    {
        switch (shape) {
        case Shape::PrefixThenAnything:
            // Equivalent to "prefix(.*)": only line terminators stop ".*".
            return input.starts_with(literal) && std::none_of(input.begin() + literal.size(), input.end(), [](char c) {
                return c == '\r' || c == '\n';
            });
        case Shape::Literal:
            return input == literal;
        case Shape::General:
            break;
        }
        return program.full_match(input, nullptr);
    }
};

} // namespace pattern_detail

using pattern_detail::CompiledComponent;
using pattern_detail::Node;
using pattern_detail::Program;

namespace {

constexpr std::string_view full_wildcard_regexp_value = ".*";

PatternError error(std::string message)
{
    return PatternError { std::move(message) };
}

// ---------------------------------------------------------------------------
// Code points. Pattern texts are UTF-8; invalid bytes count as U+FFFD, one
// byte each, so that every offset still lands on the input.

struct CodePoint {
    char32_t value;
    size_t length;
};

CodePoint decode_utf8(std::string_view s, size_t i)
{
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return { b0, 1 };
    size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || b0 > 0xF4 || i + len > s.size())
        return { 0xFFFD, 1 };
    char32_t cp = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return { 0xFFFD, 1 };
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t min_for_length[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (cp < min_for_length[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return { 0xFFFD, 1 };
    return { cp, len };
}

bool is_ascii(char32_t c)
{
    return c < 0x80;
}

bool is_ascii_digit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// Whether a code point may appear in a group name (first: may start one).
bool is_valid_name_code_point(char32_t c, bool first)
{
    if (c == '$')
        return true;
    if (first)
        return c == '_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
    return c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

// ---------------------------------------------------------------------------
// Tokenizer.

enum class TokenType : uint8_t {
    Open,
    Close,
    Regexp,
    Name,
    Char,
    EscapedChar,
    OtherModifier,
    Asterisk,
    End,
    InvalidChar,
};

struct Token {
    TokenType type;
    size_t index; // offset of the token in the input
    std::string_view value;
};

enum class TokenizePolicy : uint8_t { Strict, Lenient };

class Tokenizer {
public:
    Tokenizer(std::string_view input, TokenizePolicy policy)
        : m_input(input)
        , m_policy(policy)
    {
    }

    Result<std::vector<Token>, PatternError> run()
    {
        while (m_index < m_input.size()) {
            // Each step reads one code point and adds at most one token.
            seek_and_get_next_code_point(m_index);
            if (!step())
                return unexpected(error(std::move(m_error)));
        }
        add_token_with_default_length(TokenType::End, m_index, m_index);
        return std::move(m_tokens);
    }

private:
    void get_next_code_point()
    {
        CodePoint cp = decode_utf8(m_input, m_next_index);
        m_code_point = cp.value;
        m_next_index += cp.length;
    }

    void seek_and_get_next_code_point(size_t index)
    {
        m_next_index = index;
        get_next_code_point();
    }

    void add_token(TokenType type, size_t next_position, size_t value_position, size_t value_length)
    {
        m_tokens.push_back(Token { type, m_index, m_input.substr(value_position, value_length) });
        m_index = next_position;
    }

    void add_token_with_default_length(TokenType type, size_t next_position, size_t value_position)
    {
        add_token(type, next_position, value_position, next_position - value_position);
    }

    void add_token_with_default_position_and_length(TokenType type)
    {
        add_token_with_default_length(type, m_next_index, m_index);
    }

    // Strict parsing fails; lenient parsing keeps the text as an invalid-char
    // token and goes on.
    bool tokenizing_error(size_t next_position, size_t value_position, std::string message)
    {
        if (m_policy == TokenizePolicy::Strict) {
            m_error = std::move(message);
            return false;
        }
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return true;
    }

    bool at_last_code_point() const { return m_next_index >= m_input.size(); }

    bool step()
    {
        switch (m_code_point) {
        case '*':
            add_token_with_default_position_and_length(TokenType::Asterisk);
            return true;
        case '+':
        case '?':
            add_token_with_default_position_and_length(TokenType::OtherModifier);
            return true;
        case '\\': {
            if (at_last_code_point())
                return tokenizing_error(m_next_index, m_index, "pattern ends with a backslash");
            size_t escaped_index = m_next_index;
            get_next_code_point();
            add_token(TokenType::EscapedChar, m_next_index, escaped_index, m_next_index - escaped_index);
            return true;
        }
        case '{':
            add_token_with_default_position_and_length(TokenType::Open);
            return true;
        case '}':
            add_token_with_default_position_and_length(TokenType::Close);
            return true;
        case ':':
            return name();
        case '(':
            return regexp();
        default:
            add_token_with_default_position_and_length(TokenType::Char);
            return true;
        }
    }

    bool name()
    {
        size_t name_position = m_next_index;
        size_t name_start = name_position;
        while (name_position < m_input.size()) {
            seek_and_get_next_code_point(name_position);
            if (!is_valid_name_code_point(m_code_point, name_position == name_start))
                break;
            name_position = m_next_index;
        }
        if (name_position <= name_start)
            return tokenizing_error(name_start, m_index, "a ':' must be followed by a group name");
        add_token_with_default_length(TokenType::Name, name_position, name_start);
        return true;
    }

    bool regexp()
    {
        unsigned depth = 1;
        size_t regexp_position = m_next_index;
        size_t regexp_start = regexp_position;
        while (regexp_position < m_input.size()) {
            seek_and_get_next_code_point(regexp_position);
            if (!is_ascii(m_code_point))
                return tokenizing_error(regexp_start, m_index, "a regular expression group holds a non-ASCII character");
            if (regexp_position == regexp_start && m_code_point == '?')
                return tokenizing_error(regexp_start, m_index, "a regular expression group must not start with '?'");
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
                if (--depth == 0) {
                    regexp_position = m_next_index;
                    break;
                }
            } else if (m_code_point == '(') {
                ++depth;
                if (at_last_code_point())
                    return tokenizing_error(regexp_start, m_index, "unterminated regular expression group");
                size_t temporary_position = m_next_index;
                seek_and_get_next_code_point(temporary_position);
                if (m_code_point != '?')
                    return tokenizing_error(regexp_start, m_index,
                        "a group inside a regular expression group must start with '(?'");
                m_next_index = temporary_position;
            }
            regexp_position = m_next_index;
        }
        if (depth != 0)
            return tokenizing_error(regexp_start, m_index, "unterminated regular expression group");
        size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0)
            return tokenizing_error(regexp_start, m_index, "empty regular expression group");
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

Result<std::vector<Token>, PatternError> tokenize(std::string_view input, TokenizePolicy policy)
{
    return Tokenizer(input, policy).run();
}

// ---------------------------------------------------------------------------
// Pattern parts.

enum class PartType : uint8_t { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier : uint8_t { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
    PartType type;
    std::string value;
    PartModifier modifier;
    std::string name;
    std::string prefix;
    std::string suffix;
};

std::string_view modifier_string(PartModifier m)
{
    switch (m) {
    case PartModifier::Optional:
        return "?";
    case PartModifier::ZeroOrMore:
        return "*";
    case PartModifier::OneOrMore:
        return "+";
    case PartModifier::None:
        break;
    }
    return "";
}

struct ComponentOptions {
    std::string_view delimiter;
    std::string_view prefix;
    IgnoreCase ignore_case { IgnoreCase::No };
};

constexpr ComponentOptions default_options {};
constexpr ComponentOptions hostname_options { ".", "", IgnoreCase::No };
constexpr ComponentOptions pathname_options { "/", "/", IgnoreCase::No };

using EncodingCallback = Result<std::string, PatternError> (*)(std::string_view);

std::string escape_regexp_string(std::string_view input)
{
    std::string result;
    for (char c : input) {
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos)
            result += '\\';
        result += c;
    }
    return result;
}

std::string escape_pattern_string(std::string_view input)
{
    std::string result;
    for (char c : input) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos)
            result += '\\';
        result += c;
    }
    return result;
}

std::string segment_wildcard_regexp(const ComponentOptions& options)
{
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, EncodingCallback encode, const ComponentOptions& options)
        : m_tokens(std::move(tokens))
        , m_encode(encode)
        , m_segment_wildcard_regexp(segment_wildcard_regexp(options))
        , m_options(options)
    {
    }

    Result<std::vector<Part>, PatternError> run()
    {
        if (!parse())
            return unexpected(error(std::move(m_error)));
        return std::move(m_parts);
    }

private:
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    const Token* try_consume(TokenType type)
    {
        const Token& next = m_tokens[m_index];
        if (next.type != type)
            return nullptr;
        ++m_index;
        return &next;
    }

    const Token* try_consume_modifier()
    {
        if (const Token* t = try_consume(TokenType::OtherModifier))
            return t;
        return try_consume(TokenType::Asterisk);
    }

    const Token* try_consume_regexp_or_wildcard(const Token* name)
    {
        const Token* t = try_consume(TokenType::Regexp);
        if (!name && !t)
            t = try_consume(TokenType::Asterisk);
        return t;
    }

    bool consume_required(TokenType type)
    {
        if (!try_consume(type)) {
            switch (m_tokens[m_index].type) {
            case TokenType::End:
                return fail(type == TokenType::Close ? "unterminated '{' group in pattern" : "unexpected end of pattern");
            case TokenType::Open:
                return fail("'{' groups must not nest");
            default:
                return fail("unexpected '" + std::string(m_tokens[m_index].value) + "' in pattern");
            }
        }
        return true;
    }

    std::string consume_text()
    {
        std::string result;
        for (;;) {
            const Token* t = try_consume(TokenType::Char);
            if (!t)
                t = try_consume(TokenType::EscapedChar);
            if (!t)
                break;
            result += t->value;
        }
        return result;
    }

    bool maybe_add_part_from_pending_fixed_value()
    {
        if (m_pending_fixed_value.empty())
            return true;
        auto encoded = m_encode(m_pending_fixed_value);
        if (!encoded)
            return fail(encoded.error().message);
        m_pending_fixed_value.clear();
        m_parts.push_back(Part { PartType::FixedText, std::move(*encoded), PartModifier::None, {}, {}, {} });
        return true;
    }

    bool is_duplicate_name(std::string_view name) const
    {
        return std::any_of(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.name == name; });
    }

    bool add_part(std::string prefix, const Token* name_token, const Token* regexp_or_wildcard_token,
        std::string suffix, const Token* modifier_token)
    {
        PartModifier modifier = PartModifier::None;
        if (modifier_token) {
            if (modifier_token->value == "?")
                modifier = PartModifier::Optional;
            else if (modifier_token->value == "*")
                modifier = PartModifier::ZeroOrMore;
            else if (modifier_token->value == "+")
                modifier = PartModifier::OneOrMore;
        }
        // 2. Text alone in a group without a modifier is fixed text.
        if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::None) {
            m_pending_fixed_value += prefix;
            return true;
        }
        if (!maybe_add_part_from_pending_fixed_value())
            return false;
        // 4. Text with a modifier: an optional or repeated fixed part.
        if (!name_token && !regexp_or_wildcard_token) {
            if (prefix.empty())
                return true;
            auto encoded = m_encode(prefix);
            if (!encoded)
                return fail(encoded.error().message);
            m_parts.push_back(Part { PartType::FixedText, std::move(*encoded), modifier, {}, {}, {} });
            return true;
        }
        // 5-8. The group's matcher, with the two wildcards recognized by text.
        std::string regexp_value;
        if (!regexp_or_wildcard_token)
            regexp_value = m_segment_wildcard_regexp;
        else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
            regexp_value = full_wildcard_regexp_value;
        else
            regexp_value = regexp_or_wildcard_token->value;
        PartType type = PartType::Regexp;
        if (regexp_value == m_segment_wildcard_regexp) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == full_wildcard_regexp_value) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }
        // 9-11. Unnamed groups are numbered in order.
        std::string name;
        if (name_token)
            name = name_token->value;
        else
            name = std::to_string(m_next_numeric_name++);
        if (is_duplicate_name(name))
            return fail("duplicate group name '" + name + "' in pattern");
        auto encoded_prefix = m_encode(prefix);
        if (!encoded_prefix)
            return fail(encoded_prefix.error().message);
        auto encoded_suffix = m_encode(suffix);
        if (!encoded_suffix)
            return fail(encoded_suffix.error().message);
        m_parts.push_back(Part { type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
            std::move(*encoded_suffix) });
        return true;
    }

    bool parse()
    {
        while (m_index < m_tokens.size()) {
            // 1-4. An optional prefix character, then a name and/or a
            // regexp or wildcard: one matching part.
            const Token* char_token = try_consume(TokenType::Char);
            const Token* name_token = try_consume(TokenType::Name);
            const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
            if (name_token || regexp_or_wildcard_token) {
                std::string prefix;
                if (char_token)
                    prefix = char_token->value;
                if (!prefix.empty() && prefix != m_options.prefix) {
                    m_pending_fixed_value += prefix;
                    prefix.clear();
                }
                if (!maybe_add_part_from_pending_fixed_value())
                    return false;
                const Token* modifier_token = try_consume_modifier();
                if (!add_part(std::move(prefix), name_token, regexp_or_wildcard_token, {}, modifier_token))
                    return false;
                continue;
            }
            // 5-7. Plain or escaped text collects into the pending fixed value.
            const Token* fixed_token = char_token;
            if (!fixed_token)
                fixed_token = try_consume(TokenType::EscapedChar);
            if (fixed_token) {
                m_pending_fixed_value += fixed_token->value;
                continue;
            }
            // 8-9. A "{...}" group: prefix, name, regexp, suffix, modifier.
            if (try_consume(TokenType::Open)) {
                std::string prefix = consume_text();
                name_token = try_consume(TokenType::Name);
                regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
                std::string suffix = consume_text();
                if (!consume_required(TokenType::Close))
                    return false;
                const Token* modifier_token = try_consume_modifier();
                if (!add_part(std::move(prefix), name_token, regexp_or_wildcard_token, std::move(suffix),
                        modifier_token))
                    return false;
                continue;
            }
            // 10-11.
            if (!maybe_add_part_from_pending_fixed_value())
                return false;
            if (!consume_required(TokenType::End))
                return false;
        }
        return true;
    }

    std::vector<Token> m_tokens;
    EncodingCallback m_encode;
    std::string m_segment_wildcard_regexp;
    ComponentOptions m_options;
    std::vector<Part> m_parts;
    std::string m_pending_fixed_value;
    size_t m_index { 0 };
    size_t m_next_numeric_name { 0 };
    std::string m_error;
};

Result<std::vector<Part>, PatternError> parse_pattern_string(std::string_view input, const ComponentOptions& options,
    EncodingCallback encode)
{
    auto tokens = tokenize(input, TokenizePolicy::Strict);
    if (!tokens)
        return unexpected(std::move(tokens).error());
    return PatternParser(std::move(*tokens), encode, options).run();
}

// ---------------------------------------------------------------------------
// The normalized pattern string of a part list.
//

char32_t first_code_point(std::string_view s)
{
    return s.empty() ? 0 : decode_utf8(s, 0).value;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options)
{
    std::string result;
    for (size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_pattern_string(part.value);
            } else {
                result += '{';
                result += escape_pattern_string(part.value);
                result += '}';
                result += modifier_string(part.modifier);
            }
            continue;
        }
        bool custom_name = !is_ascii_digit(first_code_point(part.name));
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // A following text or numbered group would otherwise read as part of
        // the name.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard
            && part.modifier == PartModifier::None && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == PartType::FixedText)
                needs_grouping = is_valid_name_code_point(first_code_point(next->value), false);
            else
                needs_grouping = is_ascii_digit(first_code_point(next->name));
        }
        // A preceding text ending in the prefix character would otherwise be
        // taken as this part's prefix.
        if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::FixedText
            && !previous->value.empty() && !options.prefix.empty()
            && previous->value.back() == options.prefix.front()) {
            needs_grouping = true;
        }
        if (needs_grouping)
            result += '{';
        result += escape_pattern_string(part.prefix);
        if (custom_name) {
            result += ':';
            result += part.name;
        }
        if (part.type == PartType::Regexp) {
            result += '(';
            result += part.value;
            result += ')';
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result += '(';
            result += segment_wildcard_regexp(options);
            result += ')';
        } else if (part.type == PartType::FullWildcard) {
            if (!custom_name
                && (!previous || previous->type == PartType::FixedText || previous->modifier != PartModifier::None
                    || needs_grouping || !part.prefix.empty())) {
                result += '*';
            } else {
                result += '(';
                result += full_wildcard_regexp_value;
                result += ')';
            }
        }
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty()
            && is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += '\\';
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping)
            result += '}';
        result += modifier_string(part.modifier);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Compiling a part list into the matcher.
//
// The program has the shape of the
// regular expression that the web's URLPattern generates from the same parts
// ("^" ... "$", one capture per named or numbered part), so groups capture the
// same text.

Result<Node, PatternError> part_matcher(const Part& part, const ComponentOptions& options)
{
    switch (part.type) {
    case PartType::SegmentWildcard:
        return pattern_detail::make_segment_wildcard(options.delimiter);
    case PartType::FullWildcard:
        return pattern_detail::make_full_wildcard();
    case PartType::Regexp:
        return pattern_detail::parse_regexp(part.value, options.ignore_case);
    case PartType::FixedText:
        break;
    }
    return pattern_detail::make_literal(part.value, options.ignore_case);
}

Node with_modifier(Node node, PartModifier modifier)
{
    switch (modifier) {
    case PartModifier::None:
        return node;
    case PartModifier::Optional:
        return pattern_detail::make_repeat(std::move(node), 0, 1, true);
    case PartModifier::ZeroOrMore:
        return pattern_detail::make_repeat(std::move(node), 0, pattern_detail::unbounded, true);
    case PartModifier::OneOrMore:
        return pattern_detail::make_repeat(std::move(node), 1, pattern_detail::unbounded, true);
    }
    return node;
}

Result<Node, PatternError> component_matcher(const std::vector<Part>& parts, const ComponentOptions& options)
{
    using pattern_detail::make_capture;
    using pattern_detail::make_concat;
    using pattern_detail::make_literal;
    std::vector<Node> sequence;
    uint32_t capture = 0;
    for (const Part& part : parts) {
        if (part.type == PartType::FixedText) {
            sequence.push_back(with_modifier(make_literal(part.value, options.ignore_case), part.modifier));
            continue;
        }
        auto matcher = part_matcher(part, options);
        if (!matcher)
            return unexpected(std::move(matcher).error());
        uint32_t index = capture++;
        Node prefix = make_literal(part.prefix, options.ignore_case);
        Node suffix = make_literal(part.suffix, options.ignore_case);
        bool repeated = part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
        if (part.prefix.empty() && part.suffix.empty()) {
            // (R)? or ((?:R)*)
            if (!repeated)
                sequence.push_back(with_modifier(make_capture(std::move(*matcher), index), part.modifier));
            else
                sequence.push_back(make_capture(with_modifier(std::move(*matcher), part.modifier), index));
            continue;
        }
        if (!repeated) {
            // (?:prefix(R)suffix)?
            std::vector<Node> group;
            group.push_back(std::move(prefix));
            group.push_back(make_capture(std::move(*matcher), index));
            group.push_back(std::move(suffix));
            sequence.push_back(with_modifier(make_concat(std::move(group)), part.modifier));
            continue;
        }
        // (?:prefix((?:R)(?:suffix prefix (?:R))*)suffix)? for "*", without
        // the final "?" for "+".
        std::vector<Node> again;
        again.push_back(make_literal(part.suffix, options.ignore_case));
        again.push_back(make_literal(part.prefix, options.ignore_case));
        auto second = part_matcher(part, options);
        if (!second)
            return unexpected(std::move(second).error());
        again.push_back(std::move(*second));
        std::vector<Node> repetitions;
        repetitions.push_back(std::move(*matcher));
        repetitions.push_back(
            pattern_detail::make_repeat(make_concat(std::move(again)), 0, pattern_detail::unbounded, true));
        std::vector<Node> group;
        group.push_back(std::move(prefix));
        group.push_back(make_capture(make_concat(std::move(repetitions)), index));
        group.push_back(std::move(suffix));
        Node whole = make_concat(std::move(group));
        if (part.modifier == PartModifier::ZeroOrMore)
            whole = pattern_detail::make_repeat(std::move(whole), 0, 1, true);
        sequence.push_back(std::move(whole));
    }
    return make_concat(std::move(sequence));
}

Result<CompiledComponent, PatternError> compile_component(std::string_view input, EncodingCallback encode,
    const ComponentOptions& options)
{
    auto parts = parse_pattern_string(input, options, encode);
    if (!parts)
        return unexpected(std::move(parts).error());
    auto matcher = component_matcher(*parts, options);
    if (!matcher)
        return unexpected(std::move(matcher).error());
    std::vector<std::string> names;
    bool has_regexp_groups = false;
    for (const Part& part : *parts) {
        if (part.type != PartType::FixedText)
            names.push_back(part.name);
        if (part.type == PartType::Regexp)
            has_regexp_groups = true;
    }
    auto program = Program::compile(*matcher, static_cast<uint32_t>(names.size()));
    if (!program)
        return unexpected(std::move(program).error());
    CompiledComponent component { generate_pattern_string(*parts, options), std::move(*program), std::move(names),
        has_regexp_groups, CompiledComponent::Shape::General, {} };
    if (parts->size() == 1) {
        const Part& only = parts->front();
        if (only.type == PartType::FullWildcard && only.modifier == PartModifier::None && only.suffix.empty()
            && options.ignore_case == IgnoreCase::No) {
            component.shape = CompiledComponent::Shape::PrefixThenAnything;
            component.literal = only.prefix;
        } else if (only.type == PartType::FixedText && only.modifier == PartModifier::None
            && options.ignore_case == IgnoreCase::No) {
            component.shape = CompiledComponent::Shape::Literal;
            component.literal = only.value;
        }
    } else if (parts->empty()) {
        component.shape = CompiledComponent::Shape::Literal;
    }
    return component;
}

// ---------------------------------------------------------------------------
// Canonicalization of component texts, through the URL parser's setters on a
// throw-away URL.

constexpr std::string_view dummy_url_text = "https://dummy.invalid/";

constexpr std::array<std::string_view, 6> special_schemes { "ftp", "file", "http", "https", "ws", "wss" };

bool is_special_scheme(std::string_view s)
{
    return detail::scheme_type_of(s) != detail::SchemeType::NotSpecial;
}

std::optional<uint16_t> default_port(std::string_view scheme)
{
    return detail::default_port(detail::scheme_type_of(scheme));
}

Url dummy_url()
{
    return std::move(Url::parse(dummy_url_text)).value();
}

// A throw-away URL whose scheme is protocol, so that its default port and
// host rules apply; a scheme that cannot be one yields the https dummy.
Url dummy_url_for(std::string_view protocol)
{
    if (!protocol.empty()) {
        auto url = Url::parse(std::string(protocol) + "://dummy.invalid/");
        if (url && url->scheme() == protocol)
            return std::move(url).value();
    }
    return dummy_url();
}

// A throw-away URL without a default port, for ports given without a scheme.
Url dummy_url_without_default_port()
{
    return std::move(Url::parse("dummy://dummy.invalid/")).value();
}

Result<std::string, PatternError> canonicalize_protocol(std::string_view value)
{
    if (value.empty())
        return std::string();
    auto url = Url::parse(std::string(value) + "://dummy.invalid");
    if (!url)
        return unexpected(error("invalid protocol '" + std::string(value) + "'"));
    return std::string(url->scheme());
}

Result<std::string, PatternError> canonicalize_username(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url = dummy_url();
    if (!url.set_username(value))
        return unexpected(error("invalid username '" + std::string(value) + "'"));
    return std::string(url.username());
}

Result<std::string, PatternError> canonicalize_password(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url = dummy_url();
    if (!url.set_password(value))
        return unexpected(error("invalid password '" + std::string(value) + "'"));
    return std::string(url.password());
}

Result<std::string, PatternError> canonicalize_hostname_for(std::string_view value,
    std::optional<std::string_view> protocol)
{
    if (value.empty())
        return std::string();
    Url url = protocol ? dummy_url_for(*protocol) : dummy_url();
    if (!url.set_hostname(value))
        return unexpected(error("invalid hostname '" + std::string(value) + "'"));
    return std::string(url.host());
}

Result<std::string, PatternError> canonicalize_hostname(std::string_view value)
{
    return canonicalize_hostname_for(value, std::nullopt);
}

Result<std::string, PatternError> canonicalize_ipv6_hostname(std::string_view value)
{
    std::string result;
    for (char c : value) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':')
            return unexpected(error("invalid IPv6 hostname '" + std::string(value) + "'"));
        result += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    return result;
}

Result<std::string, PatternError> canonicalize_port_for(std::string_view value,
    std::optional<std::string_view> protocol)
{
    if (value.empty())
        return std::string();
    // Only a scheme with a default port drops it. The API's port setter
    // leaves schemes without ports (file) alone, the parser does not, so they
    // get a dummy that takes one.
    Url url = protocol && default_port(*protocol) ? dummy_url_for(*protocol) : dummy_url_without_default_port();
    if (!url.set_port(value))
        return unexpected(error("invalid port '" + std::string(value) + "'"));
    auto port = url.port();
    return port ? std::to_string(*port) : std::string();
}

Result<std::string, PatternError> canonicalize_port(std::string_view value)
{
    return canonicalize_port_for(value, std::nullopt);
}

Result<std::string, PatternError> canonicalize_pathname(std::string_view value)
{
    if (value.empty())
        return std::string();
    // A text without a leading slash gets a throw-away first segment, so
    // that the parser neither adds a slash nor resolves "." and ".." at its
    // start.
    bool leading_slash = value.front() == '/';
    std::string modified = leading_slash ? std::string() : std::string("/-");
    modified += value;
    Url url = dummy_url();
    url.set_path(modified);
    std::string result(url.path());
    if (!leading_slash)
        result.erase(0, std::min<size_t>(2, result.size()));
    return result;
}

Result<std::string, PatternError> canonicalize_opaque_pathname(std::string_view value)
{
    // What the parser's opaque-path state keeps of value: C0 controls, DEL
    // and non-ASCII bytes percent-encoded, up to a '?' or '#'. The setters
    // cannot reach that state (an opaque path cannot be set).
    std::string result;
    detail::append_percent_encoded(result, value.substr(0, value.find_first_of("?#")), detail::EncodeSet::C0Control);
    return result;
}

Result<std::string, PatternError> canonicalize_search(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url = dummy_url();
    url.set_query(value);
    return std::string(url.query().value_or(""));
}

Result<std::string, PatternError> canonicalize_hash(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url = dummy_url();
    url.set_fragment(value);
    return std::string(url.fragment().value_or(""));
}

// ---------------------------------------------------------------------------
// Dictionaries: filling components in from a base URL and canonicalizing.
//

enum class InitType : uint8_t { Pattern, Url };

using InitField = std::optional<std::string> UrlPatternInit::*;

constexpr std::array<InitField, pattern_component_count> init_fields { &UrlPatternInit::protocol,
    &UrlPatternInit::username, &UrlPatternInit::password, &UrlPatternInit::hostname, &UrlPatternInit::port,
    &UrlPatternInit::pathname, &UrlPatternInit::search, &UrlPatternInit::hash };

std::string process_base_url_string(std::string_view input, InitType type)
{
    if (type != InitType::Pattern)
        return std::string(input);
    return escape_pattern_string(input);
}

bool is_absolute_pathname(std::string_view input, InitType type)
{
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    if (type == InitType::Url)
        return false;
    if (input.size() < 2)
        return false;
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

template<typename F>
Result<std::string, PatternError> for_type(std::string_view value, InitType type, F canonicalize)
{
    if (type == InitType::Pattern)
        return std::string(value);
    return canonicalize(value);
}

Result<UrlPatternInit, PatternError> process_init(const UrlPatternInit& init, InitType type)
{
    UrlPatternInit result;
    if (type == InitType::Url) {
        for (InitField f : init_fields)
            result.*f = std::string();
    }
    std::optional<Url> base_url;
    if (init.base_url) {
        auto parsed = Url::parse(*init.base_url);
        if (!parsed)
            return unexpected(error("invalid base URL '" + *init.base_url + "'"));
        base_url = std::move(*parsed);
        const Url& base = *base_url;
        // Each component comes from the base unless the dictionary gives it
        // or a component before it.
        if (!init.protocol)
            result.protocol = process_base_url_string(base.scheme(), type);
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username)
            result.username = process_base_url_string(base.username(), type);
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username
            && !init.password)
            result.password = process_base_url_string(base.password(), type);
        if (!init.protocol && !init.hostname)
            result.hostname = process_base_url_string(base.host(), type);
        if (!init.protocol && !init.hostname && !init.port) {
            auto port = base.port();
            result.port = port ? std::to_string(*port) : std::string();
        }
        if (!init.protocol && !init.hostname && !init.port && !init.pathname)
            result.pathname = process_base_url_string(base.path(), type);
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
            result.search = process_base_url_string(base.query().value_or(""), type);
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash)
            result.hash = process_base_url_string(base.fragment().value_or(""), type);
    }
    if (init.protocol) {
        std::string_view stripped = *init.protocol;
        if (stripped.ends_with(':'))
            stripped.remove_suffix(1);
        auto v = for_type(stripped, type, canonicalize_protocol);
        if (!v)
            return unexpected(std::move(v).error());
        result.protocol = std::move(*v);
    }
    if (init.username) {
        auto v = for_type(*init.username, type, canonicalize_username);
        if (!v)
            return unexpected(std::move(v).error());
        result.username = std::move(*v);
    }
    if (init.password) {
        auto v = for_type(*init.password, type, canonicalize_password);
        if (!v)
            return unexpected(std::move(v).error());
        result.password = std::move(*v);
    }
    if (init.hostname) {
        auto v = for_type(*init.hostname, type,
            [&](std::string_view s) { return canonicalize_hostname_for(s, result.protocol); });
        if (!v)
            return unexpected(std::move(v).error());
        result.hostname = std::move(*v);
    }
    if (init.port) {
        auto v = for_type(*init.port, type, [&](std::string_view s) { return canonicalize_port_for(s, result.protocol); });
        if (!v)
            return unexpected(std::move(v).error());
        result.port = std::move(*v);
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // A relative pathname is resolved against the base's directory.
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            std::string base_path = process_base_url_string(base_url->path(), type);
            auto slash = base_path.rfind('/');
            if (slash != std::string::npos)
                pathname = base_path.substr(0, slash + 1) + pathname;
        }
        if (type == InitType::Url) {
            const std::string protocol = result.protocol.value_or("");
            auto v = (is_special_scheme(protocol) || protocol.empty()) ? canonicalize_pathname(pathname)
                                                                      : canonicalize_opaque_pathname(pathname);
            if (!v)
                return unexpected(std::move(v).error());
            pathname = std::move(*v);
        }
        result.pathname = std::move(pathname);
    }
    if (init.search) {
        std::string_view stripped = *init.search;
        if (stripped.starts_with('?'))
            stripped.remove_prefix(1);
        auto v = for_type(stripped, type, canonicalize_search);
        if (!v)
            return unexpected(std::move(v).error());
        result.search = std::move(*v);
    }
    if (init.hash) {
        std::string_view stripped = *init.hash;
        if (stripped.starts_with('#'))
            stripped.remove_prefix(1);
        auto v = for_type(stripped, type, canonicalize_hash);
        if (!v)
            return unexpected(std::move(v).error());
        result.hash = std::move(*v);
    }
    return result;
}

bool hostname_pattern_is_ipv6_address(std::string_view input)
{
    if (input.size() < 2)
        return false;
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

bool component_matches_special_scheme(const CompiledComponent& protocol)
{
    return std::any_of(special_schemes.begin(), special_schemes.end(),
        [&](std::string_view scheme) { return protocol.test(scheme); });
}

// ---------------------------------------------------------------------------
// Constructor strings.

enum class ConstructorState : uint8_t {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done,
};

class ConstructorStringParser {
public:
    explicit ConstructorStringParser(std::string_view input)
        : m_input(input)
    {
    }

    Result<UrlPatternInit, PatternError> run()
    {
        auto tokens = tokenize(m_input, TokenizePolicy::Lenient);
        if (!tokens)
            return unexpected(std::move(tokens).error());
        m_tokens = std::move(*tokens);
        if (!parse())
            return unexpected(error(std::move(m_error)));
        // A host without a port means the default port.
        if (m_result.hostname && !m_result.port)
            m_result.port = std::string();
        return std::move(m_result);
    }

private:
    using State = ConstructorState;

    bool parse()
    {
        while (m_token_index < m_tokens.size()) {
            m_token_increment = 1;
            if (m_tokens[m_token_index].type == TokenType::End) {
                if (m_state == State::Init) {
                    // No protocol: the whole string is relative.
                    rewind();
                    if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    else if (is_search_prefix())
                        change_state(State::Search, 1);
                    else
                        change_state(State::Pathname, 0);
                    m_token_index += m_token_increment;
                    continue;
                }
                if (m_state == State::Authority) {
                    rewind_and_set_state(State::Hostname);
                    m_token_index += m_token_increment;
                    continue;
                }
                change_state(State::Done, 0);
                break;
            }
            if (is_group_open()) {
                ++m_group_depth;
                m_token_index += m_token_increment;
                continue;
            }
            if (m_group_depth > 0) {
                if (is_group_close()) {
                    --m_group_depth;
                } else {
                    m_token_index += m_token_increment;
                    continue;
                }
            }
            switch (m_state) {
            case State::Init:
                if (is_protocol_suffix())
                    rewind_and_set_state(State::Protocol);
                break;
            case State::Protocol:
                if (is_protocol_suffix()) {
                    if (!compute_protocol_matches_special_scheme())
                        return false;
                    State next_state = State::Pathname;
                    size_t skip = 1;
                    if (next_is_authority_slashes()) {
                        next_state = State::Authority;
                        skip = 3;
                    } else if (m_protocol_matches_special_scheme) {
                        next_state = State::Authority;
                    }
                    change_state(next_state, skip);
                }
                break;
            case State::Authority:
                if (is_identity_terminator())
                    rewind_and_set_state(State::Username);
                else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                    rewind_and_set_state(State::Hostname);
                break;
            case State::Username:
                if (is_password_prefix())
                    change_state(State::Password, 1);
                else if (is_identity_terminator())
                    change_state(State::Hostname, 1);
                break;
            case State::Password:
                if (is_identity_terminator())
                    change_state(State::Hostname, 1);
                break;
            case State::Hostname:
                if (is_ipv6_open())
                    ++m_hostname_ipv6_bracket_depth;
                else if (is_ipv6_close())
                    --m_hostname_ipv6_bracket_depth;
                else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                    change_state(State::Port, 1);
                else if (is_pathname_start())
                    change_state(State::Pathname, 0);
                else if (is_search_prefix())
                    change_state(State::Search, 1);
                else if (is_hash_prefix())
                    change_state(State::Hash, 1);
                break;
            case State::Port:
                if (is_pathname_start())
                    change_state(State::Pathname, 0);
                else if (is_search_prefix())
                    change_state(State::Search, 1);
                else if (is_hash_prefix())
                    change_state(State::Hash, 1);
                break;
            case State::Pathname:
                if (is_search_prefix())
                    change_state(State::Search, 1);
                else if (is_hash_prefix())
                    change_state(State::Hash, 1);
                break;
            case State::Search:
                if (is_hash_prefix())
                    change_state(State::Hash, 1);
                break;
            case State::Hash:
            case State::Done:
                break;
            }
            m_token_index += m_token_increment;
        }
        return true;
    }

    std::optional<std::string>* field_for(State state)
    {
        switch (state) {
        case State::Protocol:
            return &m_result.protocol;
        case State::Username:
            return &m_result.username;
        case State::Password:
            return &m_result.password;
        case State::Hostname:
            return &m_result.hostname;
        case State::Port:
            return &m_result.port;
        case State::Pathname:
            return &m_result.pathname;
        case State::Search:
            return &m_result.search;
        case State::Hash:
            return &m_result.hash;
        case State::Init:
        case State::Authority:
        case State::Done:
            break;
        }
        return nullptr;
    }

    static bool in(State s, std::initializer_list<State> states)
    {
        return std::find(states.begin(), states.end(), s) != states.end();
    }

    void change_state(State new_state, size_t skip)
    {
        if (auto* field = field_for(m_state))
            *field = make_component_string();
        if (m_state != State::Init && new_state != State::Done) {
            // Components passed over on the way are empty, not wildcards.
            if (in(m_state, { State::Protocol, State::Authority, State::Username, State::Password })
                && in(new_state, { State::Port, State::Pathname, State::Search, State::Hash }) && !m_result.hostname)
                m_result.hostname = std::string();
            if (in(m_state,
                    { State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
                        State::Port })
                && in(new_state, { State::Search, State::Hash }) && !m_result.pathname)
                m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
            if (in(m_state,
                    { State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
                        State::Port, State::Pathname })
                && new_state == State::Hash && !m_result.search)
                m_result.search = std::string();
        }
        m_state = new_state;
        m_token_index += skip;
        m_component_start = m_token_index;
        m_token_increment = 0;
    }

    void rewind()
    {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }

    void rewind_and_set_state(State state)
    {
        rewind();
        m_state = state;
    }

    const Token& safe_token(size_t index) const
    {
        if (index < m_tokens.size())
            return m_tokens[index];
        return m_tokens.back();
    }

    bool is_non_special_pattern_char(size_t index, std::string_view value) const
    {
        const Token& token = safe_token(index);
        if (token.value != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar
            || token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool next_is_authority_slashes() const
    {
        return is_non_special_pattern_char(m_token_index + 1, "/")
            && is_non_special_pattern_char(m_token_index + 2, "/");
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, "/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, "#"); }
    bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, "["); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, "]"); }
    bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
    bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }

    bool is_search_prefix() const
    {
        if (is_non_special_pattern_char(m_token_index, "?"))
            return true;
        if (m_tokens[m_token_index].value != "?")
            return false;
        // A "?" modifier after a name, group or wildcard modifies it.
        if (m_token_index == 0)
            return true;
        TokenType previous = safe_token(m_token_index - 1).type;
        return !(previous == TokenType::Name || previous == TokenType::Regexp || previous == TokenType::Close
            || previous == TokenType::Asterisk);
    }

    std::string make_component_string() const
    {
        const Token& token = m_tokens[m_token_index];
        size_t start = safe_token(m_component_start).index;
        return std::string(m_input.substr(start, token.index - start));
    }

    bool compute_protocol_matches_special_scheme()
    {
        auto protocol = compile_component(make_component_string(), canonicalize_protocol, default_options);
        if (!protocol) {
            m_error = protocol.error().message;
            return false;
        }
        m_protocol_matches_special_scheme = component_matches_special_scheme(*protocol);
        return true;
    }

    std::string_view m_input;
    std::vector<Token> m_tokens;
    UrlPatternInit m_result;
    size_t m_component_start { 0 };
    size_t m_token_index { 0 };
    size_t m_token_increment { 1 };
    size_t m_group_depth { 0 };
    int m_hostname_ipv6_bracket_depth { 0 };
    bool m_protocol_matches_special_scheme { false };
    State m_state { State::Init };
    std::string m_error;
};

std::string_view field_or_empty(const std::optional<std::string>& v)
{
    return v ? std::string_view(*v) : std::string_view();
}

} // namespace

std::string_view pattern_component_name(PatternComponent c)
{
    static constexpr std::array<std::string_view, pattern_component_count> names { "protocol", "username",
        "password", "hostname", "port", "pathname", "search", "hash" };
    return names[static_cast<size_t>(c)];
}

Result<UrlPatternInit, PatternError> parse_constructor_string(std::string_view input)
{
    return ConstructorStringParser(input).run();
}

UrlPattern::UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

Result<UrlPattern, PatternError> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
    UrlPatternOptions options)
{
    auto init = parse_constructor_string(input);
    if (!init)
        return unexpected(std::move(init).error());
    if (!base_url && !init->protocol)
        return unexpected(error("a relative pattern needs a base URL"));
    if (base_url)
        init->base_url = std::string(*base_url);
    return create(*init, options);
}

namespace {

PatternError in_component(PatternComponent c, PatternError e)
{
    return error(std::string(pattern_component_name(c)) + ": " + e.message);
}

} // namespace

Result<UrlPattern, PatternError> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options)
{
    auto processed = process_init(init, InitType::Pattern);
    if (!processed)
        return unexpected(std::move(processed).error());
    UrlPatternInit& p = *processed;
    // Components left out match anything.
    for (InitField f : init_fields) {
        if (!(p.*f))
            p.*f = "*";
    }
    if (auto port = default_port(*p.protocol); port && *p.port == std::to_string(*port))
        p.port = std::string();

    UrlPattern pattern;
    auto set = [&](PatternComponent c, CompiledComponent compiled) {
        pattern.m_components[static_cast<size_t>(c)] = std::make_unique<CompiledComponent>(std::move(compiled));
    };
    ComponentOptions compile_options = default_options;
    compile_options.ignore_case = options.ignore_case;
    ComponentOptions path_options = pathname_options;
    path_options.ignore_case = options.ignore_case;

    struct Step {
        PatternComponent component;
        const std::optional<std::string>& text;
        EncodingCallback encode;
        const ComponentOptions* options;
    };
    bool ipv6 = hostname_pattern_is_ipv6_address(*p.hostname);
    const Step first_steps[] = {
        { PatternComponent::Protocol, p.protocol, canonicalize_protocol, &default_options },
        { PatternComponent::Username, p.username, canonicalize_username, &default_options },
        { PatternComponent::Password, p.password, canonicalize_password, &default_options },
        { PatternComponent::Hostname, p.hostname, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname,
            &hostname_options },
        { PatternComponent::Port, p.port, canonicalize_port, &default_options },
    };
    for (const Step& step : first_steps) {
        auto compiled = compile_component(*step.text, step.encode, *step.options);
        if (!compiled)
            return unexpected(in_component(step.component, std::move(compiled).error()));
        set(step.component, std::move(*compiled));
    }
    // Hierarchical paths for schemes that may be special, opaque ones else.
    bool special = component_matches_special_scheme(*pattern.m_components[0]);
    const Step last_steps[] = {
        { PatternComponent::Pathname, p.pathname, special ? canonicalize_pathname : canonicalize_opaque_pathname,
            special ? &path_options : &compile_options },
        { PatternComponent::Search, p.search, canonicalize_search, &compile_options },
        { PatternComponent::Hash, p.hash, canonicalize_hash, &compile_options },
    };
    for (const Step& step : last_steps) {
        auto compiled = compile_component(*step.text, step.encode, *step.options);
        if (!compiled)
            return unexpected(in_component(step.component, std::move(compiled).error()));
        set(step.component, std::move(*compiled));
    }
    return pattern;
}

std::string_view UrlPattern::pattern_string(PatternComponent c) const
{
    return m_components[static_cast<size_t>(c)]->pattern_string;
}

bool UrlPattern::has_regexp_groups() const
{
    return std::any_of(
        m_components.begin(), m_components.end(), [](const auto& c) { return c->has_regexp_groups; });
}

std::optional<UrlPatternResult> UrlPattern::exec_components(
    const std::array<std::string_view, pattern_component_count>& inputs) const
{
    UrlPatternResult result;
    std::vector<int64_t> slots;
    for (size_t i = 0; i < pattern_component_count; ++i) {
        const CompiledComponent& component = *m_components[i];
        if (!component.program.full_match(inputs[i], &slots))
            return std::nullopt;
        ComponentMatch& match = result.components[i];
        match.input = std::string(inputs[i]);
        for (size_t g = 0; g < component.group_names.size(); ++g) {
            std::optional<std::string> value;
            int64_t start = slots[2 * g];
            int64_t end = slots[2 * g + 1];
            if (start >= 0 && end >= start)
                value = std::string(inputs[i].substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
            match.groups.emplace_back(component.group_names[g], std::move(value));
        }
    }
    return result;
}

bool UrlPattern::matches_components(const std::array<std::string_view, pattern_component_count>& inputs) const
{
    for (size_t i = 0; i < pattern_component_count; ++i) {
        if (!m_components[i]->test(inputs[i]))
            return false;
    }
    return true;
}

namespace {

// The component texts of a URL as a pattern sees them; the port text lives
// in the caller's buffer.
std::array<std::string_view, pattern_component_count> url_components(const Url& url, std::string& port)
{
    auto p = url.port();
    port = p ? std::to_string(*p) : std::string();
    return { url.scheme(), url.username(), url.password(), url.host(), port, url.path(),
        url.query().value_or(""), url.fragment().value_or("") };
}

} // namespace

bool UrlPattern::test(const Url& url) const
{
    std::string port;
    return matches_components(url_components(url, port));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const
{
    std::string port;
    return exec_components(url_components(url, port));
}

namespace {

std::optional<Url> parse_input(std::string_view input, std::optional<std::string_view> base_url)
{
    std::optional<Url> base;
    if (base_url) {
        auto parsed = Url::parse(*base_url);
        if (!parsed)
            return std::nullopt;
        base = std::move(*parsed);
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    if (!url)
        return std::nullopt;
    return std::move(*url);
}

} // namespace

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const
{
    auto url = parse_input(input, base_url);
    return url && test(*url);
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
    std::optional<std::string_view> base_url) const
{
    auto url = parse_input(input, base_url);
    if (!url)
        return std::nullopt;
    return exec(*url);
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const
{
    auto processed = process_init(input, InitType::Url);
    if (!processed)
        return std::nullopt;
    std::array<std::string_view, pattern_component_count> inputs;
    for (size_t i = 0; i < pattern_component_count; ++i)
        inputs[i] = field_or_empty((*processed).*init_fields[i]);
    return exec_components(inputs);
}

} // namespace tamsy::url
