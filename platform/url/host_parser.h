#pragma once

// The host parser, shared by the URL parser and the host setters.

#include "platform/base/result.h"
#include "platform/url/url.h"

#include <string>
#include <string_view>

namespace tamsy::url::detail {

enum class HostFlavor : uint8_t { Special, Opaque };

// Parses input as a host and appends its serialization to out (IPv6 in
// brackets). On failure out is left as it was.
Result<HostKind, ParseErrorKind> parse_host(std::string_view input, HostFlavor flavor, std::string& out);

// Domain to ASCII without strictness, appended to out.
Result<Ok, ParseErrorKind> domain_to_ascii(std::string_view domain, std::string& out);

} // namespace tamsy::url::detail
