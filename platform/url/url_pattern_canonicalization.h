#pragma once

// Canonicalization of URL pattern component texts: the encoding callbacks
// that the pattern parser runs on fixed text, and that dictionaries of URL
// components go through. Each runs the URL parser's setters on a throw-away
// URL, so that a pattern's text and a URL's component agree byte for byte.
// Internal to platform/url.

#include "platform/base/result.h"
#include "platform/url/url_pattern_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace tamsy::url::pattern_detail {

using Canonicalized = Result<std::string, PatternError>;

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Canonicalized canonicalize_protocol(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
Canonicalized canonicalize_username(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
Canonicalized canonicalize_password(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
// The _for form takes the protocol whose host rules apply (a non-special
// scheme keeps an opaque host); the callback has none.
Canonicalized canonicalize_hostname(std::string_view value);
Canonicalized canonicalize_hostname_for(std::string_view value, std::optional<std::string_view> protocol);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Canonicalized canonicalize_ipv6_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
// The _for form takes the protocol whose default port becomes no port; the
// callback has none.
Canonicalized canonicalize_port(std::string_view value);
Canonicalized canonicalize_port_for(std::string_view value, std::optional<std::string_view> protocol);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
Canonicalized canonicalize_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
Canonicalized canonicalize_opaque_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
Canonicalized canonicalize_search(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Canonicalized canonicalize_hash(std::string_view value);

} // namespace tamsy::url::pattern_detail
