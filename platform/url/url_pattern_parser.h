#pragma once

// The URL pattern parser: a component's pattern text read into a part list,
// the form that the compiler and the pattern string generator work on.
// Internal to platform/url.
// https://urlpattern.spec.whatwg.org/#parts

#include "platform/base/result.h"
#include "platform/url/url_pattern_types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy::url::pattern_detail {

// https://urlpattern.spec.whatwg.org/#part-type
enum class PartType : uint8_t { FixedText, Regexp, SegmentWildcard, FullWildcard };

// https://urlpattern.spec.whatwg.org/#part-modifier
enum class PartModifier : uint8_t { None, Optional, ZeroOrMore, OneOrMore };

// https://urlpattern.spec.whatwg.org/#part
struct Part {
    PartType type;
    std::string value;
    PartModifier modifier;
    std::string name;
    std::string prefix;
    std::string suffix;
};

// https://urlpattern.spec.whatwg.org/#options
// The delimiter and prefix are one ASCII code point or none.
struct ComponentOptions {
    std::string_view delimiter;
    std::string_view prefix;
    IgnoreCase ignore_case { IgnoreCase::No };
};

// https://urlpattern.spec.whatwg.org/#default-options
inline constexpr ComponentOptions default_options {};
// https://urlpattern.spec.whatwg.org/#hostname-options
inline constexpr ComponentOptions hostname_options { ".", "", IgnoreCase::No };
// https://urlpattern.spec.whatwg.org/#pathname-options
inline constexpr ComponentOptions pathname_options { "/", "/", IgnoreCase::No };

// https://urlpattern.spec.whatwg.org/#encoding-callback
// Canonicalizes a component's fixed text; the canonicalize_* functions.
using EncodingCallback = Result<std::string, PatternError> (*)(std::string_view);

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
inline constexpr std::string_view full_wildcard_regexp_value = ".*";

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_segment_wildcard_regexp(const ComponentOptions& options);

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<std::vector<Part>, PatternError> parse_pattern_string(std::string_view input, const ComponentOptions& options,
    EncodingCallback encode);

} // namespace tamsy::url::pattern_detail
