/*
 * Turns the tokens of a pattern string into a list of parts: fixed texts and matching groups with
 * a prefix, regexp, suffix and modifier. Parser reads the tokens in order through one index. Plain
 * and escaped text piles up in a pending fixed value, which becomes a single encoded FixedText
 * part just before the next matching part or when the end is reached. Fixed texts, prefixes and
 * suffixes go through the encoding callback, but regexp values do not. The first step that fails
 * records its message and returns false through every caller, and run turns that message into the
 * error result.
 */
#include "platform/url/url_pattern_parser.h"

#include "platform/url/url_pattern_string.h"
#include "platform/url/url_pattern_tokenizer.h"

#include <algorithm>
#include <utility>

namespace tamsy::url::pattern_detail {

namespace {

// https://urlpattern.spec.whatwg.org/#pattern-parser
// A step that fails records the first message and returns false, so that
// the parse stops where the standard throws.
class PatternParser {
public:
    // The segment wildcard text is built once from the delimiter; add_part uses it both as the
    // default regexp and to recognize a regexp written out with the same text.
    PatternParser(std::vector<Token> tokens, EncodingCallback encode, const ComponentOptions& options)
        : m_tokens(std::move(tokens))
        , m_encode(encode)
        , m_segment_wildcard_regexp(generate_segment_wildcard_regexp(options))
        , m_options(options)
    {
    }

    Result<std::vector<Part>, PatternError> run()
    {
        if (!parse())
            return unexpected(PatternError { std::move(m_error) });
        return std::move(m_parts);
    }

private:
    // Only the first message is kept; later failures while the parse unwinds leave it unchanged.
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
    const Token* try_consume(TokenType type)
    {
        // 2-5. The token list ends with an end token, which no step consumes
        // but the last, so the index is always inside it.
        const Token& next = m_tokens[m_index];
        if (next.type != type)
            return nullptr;
        ++m_index;
        return &next;
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
    const Token* try_consume_modifier()
    {
        // An asterisk right after a group is read here as the "*" modifier, not as a wildcard.
        if (const Token* token = try_consume(TokenType::OtherModifier))
            return token;
        return try_consume(TokenType::Asterisk);
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
    const Token* try_consume_regexp_or_wildcard(const Token* name)
    {
        // After a name, an asterisk is not taken as a wildcard; for ":id*" it is left for
        // try_consume_modifier and becomes a ZeroOrMore modifier on the named group.
        const Token* token = try_consume(TokenType::Regexp);
        if (!name && !token)
            token = try_consume(TokenType::Asterisk);
        return token;
    }

    // https://urlpattern.spec.whatwg.org/#consume-a-required-token
    bool consume_required(TokenType type)
    {
        if (try_consume(type))
            return true;
        // 2. The message names what was found instead.
        switch (m_tokens[m_index].type) {
        case TokenType::End:
            // Reaching the end while a Close is required means a "{" was never closed.
            return fail(type == TokenType::Close ? "unterminated '{' group in pattern" : "unexpected end of pattern");
        case TokenType::Open:
            return fail("'{' groups must not nest");
        default:
            return fail("unexpected '" + std::string(m_tokens[m_index].value) + "' in pattern");
        }
    }

    // https://urlpattern.spec.whatwg.org/#consume-text
    std::string consume_text()
    {
        // Joins consecutive Char and EscapedChar values and stops at the first token of any other
        // type, which stays unconsumed.
        std::string result;
        for (;;) {
            const Token* token = try_consume(TokenType::Char);
            if (!token)
                token = try_consume(TokenType::EscapedChar);
            if (!token)
                break;
            result += token->value;
        }
        return result;
    }

    // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
    bool maybe_add_part_from_pending_fixed_value()
    {
        // 1.
        if (m_pending_fixed_value.empty())
            return true;
        // 2-5.
        auto encoded = m_encode(m_pending_fixed_value);
        if (!encoded)
            return fail(encoded.error().message);
        m_pending_fixed_value.clear();
        m_parts.push_back(Part { PartType::FixedText, std::move(*encoded), PartModifier::None, {}, {}, {} });
        return true;
    }

    // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
    bool is_duplicate_name(std::string_view name) const
    {
        // Searches every part added so far, fixed texts included, so each call takes time in
        // proportion to the number of parts.
        return std::any_of(m_parts.begin(), m_parts.end(), [&](const Part& part) { return part.name == name; });
    }

    // https://urlpattern.spec.whatwg.org/#add-a-part
    bool add_part(std::string prefix, const Token* name_token, const Token* regexp_or_wildcard_token,
        std::string suffix, const Token* modifier_token)
    {
        // 1-2.
        PartModifier modifier = PartModifier::None;
        // A "?", "*" or "+" token selects the modifier; any other value leaves it as None.
        if (modifier_token) {
            if (modifier_token->value == "?")
                modifier = PartModifier::Optional;
            else if (modifier_token->value == "*")
                modifier = PartModifier::ZeroOrMore;
            else if (modifier_token->value == "+")
                modifier = PartModifier::OneOrMore;
        }
        // 3. Text alone in a group without a modifier is fixed text.
        if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::None) {
            // A group such as "{abc}" with no modifier joins the surrounding fixed text instead of
            // becoming a part of its own.
            m_pending_fixed_value += prefix;
            return true;
        }
        // 4.
        if (!maybe_add_part_from_pending_fixed_value())
            return false;
        // 5. Text with a modifier: an optional or repeated fixed part.
        if (!name_token && !regexp_or_wildcard_token) {
            // A group with a modifier but no text, such as "{}?", adds nothing.
            if (prefix.empty())
                return true;
            auto encoded = m_encode(prefix);
            if (!encoded)
                return fail(encoded.error().message);
            m_parts.push_back(Part { PartType::FixedText, std::move(*encoded), modifier, {}, {}, {} });
            return true;
        }
        // 6-9. The group's regular expression.
        std::string regexp_value;
        // With no regexp or wildcard the group uses the segment wildcard, as in a plain ":id".
        if (!regexp_or_wildcard_token)
            regexp_value = m_segment_wildcard_regexp;
        else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
            regexp_value = full_wildcard_regexp_value;
        else
            regexp_value = regexp_or_wildcard_token->value;
        // 10-12. The two wildcards are recognized by their text, written out
        // or not.
        PartType type = PartType::Regexp;
        if (regexp_value == m_segment_wildcard_regexp) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == full_wildcard_regexp_value) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }
        // 13-15. Unnamed groups are numbered in order (step 5 returned for a
        // part with neither a name nor a regexp or wildcard).
        std::string name;
        // Only unnamed groups advance the counter, so "(a)/:x/(b)" names its groups "0", "x" and
        // "1".
        if (name_token)
            name = name_token->value;
        else
            name = std::to_string(m_next_numeric_name++);
        // 16.
        if (is_duplicate_name(name))
            return fail("duplicate group name '" + name + "' in pattern");
        // 17-18.
        auto encoded_prefix = m_encode(prefix);
        if (!encoded_prefix)
            return fail(encoded_prefix.error().message);
        auto encoded_suffix = m_encode(suffix);
        if (!encoded_suffix)
            return fail(encoded_suffix.error().message);
        // 19-20.
        m_parts.push_back(Part { type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
            std::move(*encoded_suffix) });
        return true;
    }

    // https://urlpattern.spec.whatwg.org/#parse-a-pattern-string, step 3.
    bool parse()
    {
        // Consuming the End token moves the index past the last token, which ends this loop.
        while (m_index < m_tokens.size()) {
            // 3.1-3.3.
            const Token* char_token = try_consume(TokenType::Char);
            const Token* name_token = try_consume(TokenType::Name);
            const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
            // 3.4. An optional prefix character, then a name and/or a regexp
            // or wildcard: one matching part.
            if (name_token || regexp_or_wildcard_token) {
                // 3.4.1-3.4.3. Only the component's prefix character is a
                // prefix; any other is fixed text.
                std::string prefix;
                if (char_token)
                    prefix = char_token->value;
                // With the component prefix "/", "/:id" keeps "/" as the group's prefix; with
                // "-:id" the "-" goes into the fixed text instead.
                if (!prefix.empty() && prefix != m_options.prefix) {
                    m_pending_fixed_value += prefix;
                    prefix.clear();
                }
                // 3.4.4-3.4.7.
                if (!maybe_add_part_from_pending_fixed_value())
                    return false;
                const Token* modifier_token = try_consume_modifier();
                // A group written without braces has no suffix, so the suffix is empty.
                if (!add_part(std::move(prefix), name_token, regexp_or_wildcard_token, {}, modifier_token))
                    return false;
                continue;
            }
            // 3.5-3.7. Plain or escaped text collects into the pending fixed
            // value.
            const Token* fixed_token = char_token;
            // A Char token taken before a name is checked, but not followed by a name or regexp,
            // ends up here as fixed text.
            if (!fixed_token)
                fixed_token = try_consume(TokenType::EscapedChar);
            if (fixed_token) {
                m_pending_fixed_value += fixed_token->value;
                continue;
            }
            // 3.8-3.9. A "{...}" group: prefix, name, regexp, suffix, modifier.
            if (try_consume(TokenType::Open)) {
                std::string prefix = consume_text();
                name_token = try_consume(TokenType::Name);
                regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
                std::string suffix = consume_text();
                // The closing "}" is required; a nested "{" or the end of input fails with its own
                // message.
                if (!consume_required(TokenType::Close))
                    return false;
                const Token* modifier_token = try_consume_modifier();
                if (!add_part(std::move(prefix), name_token, regexp_or_wildcard_token, std::move(suffix),
                        modifier_token))
                    return false;
                continue;
            }
            // 3.10-3.11. Anything else must be the end.
            if (!maybe_add_part_from_pending_fixed_value())
                return false;
            // Here the next token can only be End or one that no branch above consumes; the latter
            // fails with a message naming that token.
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

} // namespace

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_segment_wildcard_regexp(const ComponentOptions& options)
{
    // Escapes the delimiter so that it is matched literally inside the class, then excludes it
    // from a lazy one-or-more repeat.
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<std::vector<Part>, PatternError> parse_pattern_string(std::string_view input, const ComponentOptions& options,
    EncodingCallback encode)
{
    // 1-2.
    auto tokens = tokenize(input, TokenizePolicy::Strict);
    // Tokenizer errors are passed on unchanged.
    if (!tokens)
        return unexpected(std::move(tokens).error());
    // 3-4.
    return PatternParser(std::move(*tokens), encode, options).run();
}

} // namespace tamsy::url::pattern_detail
