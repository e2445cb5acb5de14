#pragma once

// The URL pattern compiler: a component's pattern text compiled into its
// matcher program, group names and normalized pattern string. Internal to
// platform/url.

#include "platform/base/result.h"
#include "platform/url/url_pattern_types.h"
#include "platform/url/url_pattern_matcher.h"
#include "platform/url/url_pattern_parser.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy::url::pattern_detail {

// https://urlpattern.spec.whatwg.org/#component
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

// https://urlpattern.spec.whatwg.org/#compile-a-component
Result<CompiledComponent, PatternError> compile_component(std::string_view input, EncodingCallback encode,
    const ComponentOptions& options);

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_special_scheme(const CompiledComponent& protocol);

} // namespace tamsy::url::pattern_detail
