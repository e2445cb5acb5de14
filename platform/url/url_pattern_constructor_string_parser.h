#pragma once

// The constructor string parser: a URL pattern written as one text split
// into its component pattern texts.

#include "platform/base/result.h"
#include "platform/url/url_pattern_types.h"

#include <string_view>

namespace tamsy::url {

// Splits a constructor string ("https://example.com/*") into its component
// pattern texts, without a base.
Result<UrlPatternInit, PatternError> parse_constructor_string(std::string_view input);

} // namespace tamsy::url
