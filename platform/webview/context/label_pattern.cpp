#include "platform/webview/context/label_pattern.h"

#include "platform/url/utf8.h"

namespace tamsy::webview {

namespace {

// Labels and patterns are UTF-8; '?' and bracket expressions take one code
// point. They are read with the URL parser's UTF-8 decoder, so an ill-formed
// sequence (an overlong form, a surrogate, a cut-off sequence) is one U+FFFD,
// never the character it would spell.
std::u32string code_points_of(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const url::detail::DecodedCodePoint decoded = url::detail::decode_utf8_at(text, i);
        out.push_back(decoded.value);
        i += decoded.length;
    }
    return out;
}

} // namespace

Result<LabelPattern, LabelPatternError> LabelPattern::compile(std::string_view source)
{
    LabelPattern pattern;
    pattern.m_source.assign(source);
    std::u32string chars = code_points_of(source);
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        if (c == U'*') {
            // "**" means the same as "*" for a label, which has no separators.
            if (pattern.m_tokens.empty() || pattern.m_tokens.back().kind != TokenKind::AnySequence)
                pattern.m_tokens.push_back(Token { TokenKind::AnySequence, 0, false, {} });
            continue;
        }
        if (c == U'?') {
            pattern.m_tokens.push_back(Token { TokenKind::AnyChar, 0, false, {} });
            continue;
        }
        if (c != U'[') {
            pattern.m_tokens.push_back(Token { TokenKind::Literal, c, false, {} });
            continue;
        }
        // A bracket expression: optional '!', then members; a ']' first is a
        // member, and "a-z" is a range.
        Token token { TokenKind::Class, 0, false, {} };
        size_t j = i + 1;
        if (j < chars.size() && chars[j] == U'!') {
            token.negated = true;
            ++j;
        }
        size_t members_start = j;
        bool closed = false;
        while (j < chars.size()) {
            if (chars[j] == U']' && j > members_start) {
                closed = true;
                break;
            }
            if (j + 2 < chars.size() && chars[j + 1] == U'-' && chars[j + 2] != U']') {
                if (chars[j + 2] < chars[j])
                    return unexpected(LabelPatternError { "invalid range in pattern `" + pattern.m_source + "`" });
                token.ranges.push_back({ chars[j], chars[j + 2] });
                j += 3;
                continue;
            }
            token.ranges.push_back({ chars[j], chars[j] });
            ++j;
        }
        if (!closed)
            return unexpected(LabelPatternError { "unclosed bracket expression in pattern `" + pattern.m_source + "`" });
        pattern.m_tokens.push_back(std::move(token));
        i = j;
    }
    return pattern;
}

bool LabelPattern::matches(std::string_view label) const
{
    std::u32string chars = code_points_of(label);
    auto token_matches = [&](const Token& token, char32_t c) {
        switch (token.kind) {
        case TokenKind::Literal:
            return token.literal == c;
        case TokenKind::AnyChar:
            return true;
        case TokenKind::Class: {
            bool in = false;
            for (const auto& range : token.ranges)
                in = in || (c >= range.first && c <= range.last);
            return in != token.negated;
        }
        case TokenKind::AnySequence:
            break;
        }
        return false;
    };

    // Greedy matching that backtracks to the last '*': linear in practice
    // and never recursive, whatever the label.
    size_t t = 0, c = 0;
    size_t star_token = m_tokens.size(), star_char = 0;
    while (c < chars.size()) {
        if (t < m_tokens.size() && m_tokens[t].kind == TokenKind::AnySequence) {
            star_token = t++;
            star_char = c;
            continue;
        }
        if (t < m_tokens.size() && token_matches(m_tokens[t], chars[c])) {
            ++t;
            ++c;
            continue;
        }
        if (star_token == m_tokens.size())
            return false;
        t = star_token + 1;
        c = ++star_char;
    }
    while (t < m_tokens.size() && m_tokens[t].kind == TokenKind::AnySequence)
        ++t;
    return t == m_tokens.size();
}

} // namespace tamsy::webview
