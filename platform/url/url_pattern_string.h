#pragma once

// Pattern strings: the normalized text of a component's part list, as
// pattern_string() shows it, and the escaping of text into pattern and
// regular expression syntax.
// Internal to platform/url.

#include "platform/url/url_pattern_parser.h"

#include <string>
#include <string_view>
#include <vector>

namespace tamsy::url::pattern_detail {

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_regexp_string(std::string_view input);

} // namespace tamsy::url::pattern_detail
