#pragma once

// Window and web-view label patterns in shell wildcard syntax: '*' (any run
// of characters), '?' (one character), bracket expressions ("[abc]",
// "[a-z]", "[!x]"); everything else matches itself, letter case included.
// A pattern must match the whole label.

#include "platform/base/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy::webview {

struct LabelPatternError {
    std::string message;
};

class LabelPattern {
public:
    static Result<LabelPattern, LabelPatternError> compile(std::string_view source);

    bool matches(std::string_view label) const;
    std::string_view source() const { return m_source; }

private:
    enum class TokenKind : uint8_t { Literal, AnyChar, AnySequence, Class };
    struct Range {
        char32_t first;
        char32_t last;
    };
    struct Token {
        TokenKind kind;
        char32_t literal { 0 };
        bool negated { false };
        std::vector<Range> ranges;
    };


    std::string m_source;
    std::vector<Token> m_tokens;
};

} // namespace tamsy::webview
