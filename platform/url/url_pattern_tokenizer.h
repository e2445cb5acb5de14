#pragma once

// The URL pattern tokenizer: a pattern text cut into the tokens that the
// pattern parser and the constructor string parser read. Internal to
// platform/url.
// https://urlpattern.spec.whatwg.org/#tokens

#include "platform/base/result.h"
#include "platform/url/url_pattern_types.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tamsy::url::pattern_detail {

// https://urlpattern.spec.whatwg.org/#token-type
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

// https://urlpattern.spec.whatwg.org/#token
// The index is the token's byte offset in the input, and the value a view
// of the input: the token list lives no longer than the text it was cut from.
struct Token {
    TokenType type;
    size_t index;
    std::string_view value;
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
// Strict fails on a malformed pattern; lenient keeps the text as an
// invalid-char token, for the constructor string parser.
enum class TokenizePolicy : uint8_t { Strict, Lenient };

Result<std::vector<Token>, PatternError> tokenize(std::string_view input, TokenizePolicy policy);

// Whether a code point may be in a group name, at its start or after it.
enum class NamePosition : uint8_t { First, Rest };
bool is_valid_name_code_point(char32_t code_point, NamePosition position);

// The first code point of a UTF-8 text, U+0000 for the empty text.
char32_t first_code_point(std::string_view text);

} // namespace tamsy::url::pattern_detail
