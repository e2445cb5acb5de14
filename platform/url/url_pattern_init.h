#pragma once

// URL pattern dictionaries: a UrlPatternInit with its components filled in
// from its base URL and, for a URL to match, canonicalized. Internal to
// platform/url.

#include "platform/base/result.h"
#include "platform/url/url_pattern_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tamsy::url::pattern_detail {

// What the dictionary describes: a pattern (its texts stay pattern syntax)
// or a URL to match (its texts are canonicalized).
enum class InitType : uint8_t { Pattern, Url };

using InitField = std::optional<std::string> UrlPatternInit::*;

// The components in PatternComponent order.
inline constexpr std::array<InitField, pattern_component_count> init_fields { &UrlPatternInit::protocol,
    &UrlPatternInit::username, &UrlPatternInit::password, &UrlPatternInit::hostname, &UrlPatternInit::port,
    &UrlPatternInit::pathname, &UrlPatternInit::search, &UrlPatternInit::hash };

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
// For a URL the components start as empty texts, for a pattern as missing.
Result<UrlPatternInit, PatternError> process_init(const UrlPatternInit& init, InitType type);

} // namespace tamsy::url::pattern_detail
