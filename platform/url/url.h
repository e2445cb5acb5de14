#pragma once

// WHATWG URL records: the basic URL parser, the serializer, the accessors and
// setters, and application/x-www-form-urlencoded pairs.
//
// A Url is one serialized buffer (its href) with the offsets of its
// components, filled in one pass: parsing costs one allocation and reading a
// component none.

#include "platform/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsy::url {

namespace detail {
class Machine;
class UrlParser;
}

// The failure texts callers pass on to pages unchanged.
enum class ParseErrorKind : uint8_t {
    EmptyHost,
    InvalidInternationalDomainName,
    InvalidPort,
    InvalidIpv4Address,
    InvalidIpv6Address,
    InvalidDomainCharacter,
    RelativeUrlWithoutBase,
    RelativeUrlWithCannotBeABaseBase,
    SetHostOnCannotBeABaseUrl,
    Overflow,
};

struct ParseError {
    ParseErrorKind kind;
    // "empty host", "invalid international domain name", "invalid port number",
    // "invalid IPv4 address", "invalid IPv6 address", "invalid domain character",
    // "relative URL without a base", "relative URL with a cannot-be-a-base base",
    // "a cannot-be-a-base URL doesn’t have a host to set",
    // "URLs more than 4 GB are not supported"
    std::string_view message() const;
};

enum class HostKind : uint8_t { None, Domain, Ipv4, Ipv6, Opaque, Empty };

class Url {
public:
    // The basic URL parser, with an optional base.
    static Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

    std::string_view href() const { return m_href; }

    std::string_view scheme() const;        // without ':'
    std::string_view username() const;      // percent-encoded, may be empty
    std::string_view password() const;      // percent-encoded, may be empty
    bool has_host() const;                  // host is not null
    std::string_view host() const;          // serialized host (IPv6 in brackets), empty when null
    HostKind host_kind() const;
    std::optional<uint16_t> port() const;   // the explicit, non-default port
    std::string_view path() const;          // serialized path ("/a/b", or the opaque path)
    bool has_opaque_path() const;
    std::optional<std::string_view> query() const;    // without '?', nullopt when null
    std::optional<std::string_view> fragment() const; // without '#', nullopt when null
    bool is_special() const;

    // The standard's setters (state overrides), as for the URL API's
    // pathname, search and hash setters: the value is percent-encoded with the
    // component's set. A nullopt query or fragment removes it; an empty text
    // sets an empty component ("?" or "#" stays).
    void set_path(std::string_view path);
    void set_query(std::optional<std::string_view> query);
    void set_fragment(std::optional<std::string_view> fragment);

    // The URL API's other setters. Each returns false when the standard's
    // state-override parse fails, which URL Pattern's canonicalization needs
    // to know. The record is then left unchanged, except that set_host keeps
    // a valid new host when only the port after it is bad, as the URL API
    // does. A value the URL cannot take without failing (credentials on a
    // URL without host, a host on an opaque path) is ignored and returns true.
    bool set_href(std::string_view);
    bool set_protocol(std::string_view);
    bool set_username(std::string_view);
    bool set_password(std::string_view);
    bool set_host(std::string_view);
    bool set_hostname(std::string_view);
    bool set_port(std::string_view);

    friend bool operator==(const Url& a, const Url& b) { return a.m_href == b.m_href; }

private:
    friend class detail::Machine;
    friend class detail::UrlParser;

    // Replaces [from, to) of m_href with text and moves every offset at or
    // after `to` along; offsets inside the range are the caller's to set.
    void replace_range(uint32_t from, uint32_t to, std::string_view text);
    bool cannot_have_credentials_or_port() const;

    std::string m_href;
    // Component offsets into m_href, set by the parser. Without a host the
    // username, password and host are empty at m_scheme_end + 1.
    uint32_t m_scheme_end { 0 };     // index of ':'
    uint32_t m_username_end { 0 };   // username is [m_scheme_end + 3, m_username_end)
    uint32_t m_host_start { 0 };     // after '@', or after "//"
    uint32_t m_host_end { 0 };       // ':' of the port, or the path start
    uint32_t m_path_start { 0 };
    uint32_t m_query_start { 0 };    // index of '?', or m_fragment_start when null
    uint32_t m_fragment_start { 0 }; // index of '#', or size when null
    HostKind m_host_kind { HostKind::None };
    uint8_t m_scheme_type { 0 };     // detail::SchemeType
    bool m_opaque_path { false };
    bool m_has_query { false };
    bool m_has_fragment { false };
    std::optional<uint16_t> m_port;
};

// application/x-www-form-urlencoded.
using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The standard's parser: bytes split on '&', '+' as space, percent-decoding,
// then UTF-8 decoding without BOM with invalid sequences as U+FFFD.
FormPairs parse_form_urlencoded(std::string_view input);

// Appends one pair: ASCII letters, digits and "*-._" unchanged, space as '+',
// every other byte as '%' and two upper-case hex digits. Adds '&' first when
// out is not empty.
void append_form_urlencoded(std::string& out, std::string_view name, std::string_view value);

std::string serialize_form_urlencoded(const FormPairs& pairs);

} // namespace tamsy::url
