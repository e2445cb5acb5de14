#pragma once

// The parser of the regular-expression groups of URL patterns: the
// ECMAScript subset that the matcher's machine runs without backtracking,
// read into the matcher's syntax tree.

#include "platform/base/result.h"
#include "platform/url/url_pattern_matcher.h"
#include "platform/url/url_pattern_types.h"

#include <string_view>

namespace tamsy::url::pattern_detail {

// Parses the body of a regular-expression group, as the ECMAScript parser
// would with the unicode-sets flag. Groups inside it do not capture: only
// the pattern's own groups are reported.
Result<Node, PatternError> parse_regexp(std::string_view source, IgnoreCase ignore_case);

} // namespace tamsy::url::pattern_detail
