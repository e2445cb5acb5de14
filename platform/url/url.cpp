/*
 * Implements Url's accessors and setters over its single href buffer. Each accessor slices m_href
 * between the stored offsets. Each setter either splices text in place with replace_range, which
 * moves the later offsets along, or hands the value to UrlParser::run_override, which rebuilds the
 * record through the parser's state machine. The bool setters return false when the value is
 * rejected, and return true both when it is applied and when the URL cannot take it and ignores
 * it. Every accessor trusts the offsets, so each change must leave them in the layout url.h
 * describes.
 */
#include "platform/url/url.h"

#include "platform/url/percent_encoding.h"
#include "platform/url/url_parser.h"

namespace tamsy::url {

using detail::OverrideOutcome;
using detail::SchemeType;
using detail::StateOverride;
using detail::UrlParser;

std::string_view ParseError::message() const
{
    switch (kind) {
    case ParseErrorKind::EmptyHost:
        return "empty host";
    case ParseErrorKind::InvalidInternationalDomainName:
        return "invalid international domain name";
    case ParseErrorKind::InvalidPort:
        return "invalid port number";
    case ParseErrorKind::InvalidIpv4Address:
        return "invalid IPv4 address";
    case ParseErrorKind::InvalidIpv6Address:
        return "invalid IPv6 address";
    case ParseErrorKind::InvalidDomainCharacter:
        return "invalid domain character";
    case ParseErrorKind::RelativeUrlWithoutBase:
        return "relative URL without a base";
    case ParseErrorKind::RelativeUrlWithCannotBeABaseBase:
        return "relative URL with a cannot-be-a-base base";
    case ParseErrorKind::SetHostOnCannotBeABaseUrl:
        return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case ParseErrorKind::Overflow:
        return "URLs more than 4 GB are not supported";
    }
    // Reached only for a value outside the enumerators; the caller then gets an empty message.
    return "";
}

Result<Url, ParseError> Url::parse(std::string_view input, const Url* base)
{
    return UrlParser::parse(input, base);
}

std::string_view Url::scheme() const
{
    return std::string_view(m_href).substr(0, m_scheme_end);
}

std::string_view Url::username() const
{
    if (m_host_kind == HostKind::None)
        return {};
    return std::string_view(m_href).substr(m_scheme_end + 3, m_username_end - (m_scheme_end + 3));
}

std::string_view Url::password() const
{
    if (m_host_kind == HostKind::None || m_username_end >= m_host_start || m_href[m_username_end] != ':')
        return {};
    return std::string_view(m_href).substr(m_username_end + 1, m_host_start - 1 - (m_username_end + 1));
}

bool Url::has_host() const
{
    return m_host_kind != HostKind::None;
}

std::string_view Url::host() const
{
    // Without a host, the parser sets m_host_start and m_host_end equal, so this is empty.
    return std::string_view(m_href).substr(m_host_start, m_host_end - m_host_start);
}

HostKind Url::host_kind() const
{
    return m_host_kind;
}

std::optional<uint16_t> Url::port() const
{
    return m_port;
}

std::string_view Url::path() const
{
    // A null query's m_query_start equals m_fragment_start, which equals the size when the
    // fragment is null, so this one slice ends at the path's end in every case.
    return std::string_view(m_href).substr(m_path_start, m_query_start - m_path_start);
}

bool Url::has_opaque_path() const
{
    return m_opaque_path;
}

std::optional<std::string_view> Url::query() const
{
    if (!m_has_query)
        return std::nullopt;
    // The +1 skips the '?'. The query ends at the '#' or, with no fragment, at the end of the
    // buffer.
    return std::string_view(m_href).substr(m_query_start + 1, m_fragment_start - m_query_start - 1);
}

std::optional<std::string_view> Url::fragment() const
{
    if (!m_has_fragment)
        return std::nullopt;
    return std::string_view(m_href).substr(m_fragment_start + 1);
}

bool Url::is_special() const
{
    return static_cast<SchemeType>(m_scheme_type) != SchemeType::NotSpecial;
}

void Url::replace_range(uint32_t from, uint32_t to, std::string_view text)
{
    m_href.replace(from, to - from, text);
    // Signed, since text may be shorter than the range it replaces.
    const int64_t delta = static_cast<int64_t>(text.size()) - static_cast<int64_t>(to - from);
    for (uint32_t* offset :
        { &m_scheme_end, &m_username_end, &m_host_start, &m_host_end, &m_path_start, &m_query_start, &m_fragment_start }) {
        // Offsets equal to `to` move as well, so a component starting right after the range keeps
        // pointing at its first byte. For example, replacing [8, 8) with "u@" moves an
        // m_host_start of 8 to 10.
        if (*offset >= to)
            *offset = static_cast<uint32_t>(*offset + delta);
    }
}

// https://url.spec.whatwg.org/#cannot-have-a-username-password-port
bool Url::cannot_have_credentials_or_port() const
{
    return m_host_kind == HostKind::None || m_host_kind == HostKind::Empty
        || static_cast<SchemeType>(m_scheme_type) == SchemeType::File;
}

void Url::set_path(std::string_view path)
{
    // An opaque path has no segments to set, so the call does nothing.
    if (m_opaque_path)
        return;
    UrlParser::run_override(*this, path, StateOverride::PathStart);
}

void Url::set_query(std::optional<std::string_view> query)
{
    if (!query) {
        if (m_has_query) {
            // Cuts "?query" out. replace_range moves m_fragment_start back onto the old '?', and
            // the next line keeps the null-query rule that m_query_start equals it.
            replace_range(m_query_start, m_fragment_start, {});
            m_query_start = m_fragment_start;
            m_has_query = false;
        }
        return;
    }
    UrlParser::run_override(*this, *query, StateOverride::Query);
}

void Url::set_fragment(std::optional<std::string_view> fragment)
{
    if (!fragment) {
        if (m_has_fragment) {
            // Dropping everything from '#' on leaves m_fragment_start equal to the size, the
            // null-fragment layout. A null query's m_query_start already equals it.
            m_href.resize(m_fragment_start);
            m_has_fragment = false;
        }
        return;
    }
    UrlParser::run_override(*this, *fragment, StateOverride::Fragment);
}

bool Url::set_href(std::string_view href)
{
    auto parsed = parse(href);
    // The new href is parsed without a base, and a failure leaves the record as it was.
    if (!parsed)
        return false;
    *this = std::move(parsed).value();
    return true;
}

// The scheme start and scheme states with a state override.
bool Url::set_protocol(std::string_view protocol)
{
    // The value is read as if followed by ':'; tabs and newlines do not count.
    std::string scheme;
    // For "HTTP+x:rest" the loop yields "http+x"; nothing after the first ':' is read.
    for (char c : protocol) {
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == ':')
            break;
        const bool alpha = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        const bool scheme_char = alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // Scheme start: an ASCII alpha first; then scheme code points up to ':'.
        if (scheme.empty() ? !alpha : !scheme_char)
            return false;
        scheme += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 0x20 : c);
    }
    if (scheme.empty())
        return false;
    const SchemeType type = detail::scheme_type_of(scheme);
    const SchemeType old_type = static_cast<SchemeType>(m_scheme_type);
    // 2.1. Special and non-special schemes do not change into each other; a
    // URL with credentials or a port cannot become file; a file URL with an
    // empty host keeps its scheme.
    if ((type == SchemeType::NotSpecial) != (old_type == SchemeType::NotSpecial))
        return true;
    // An m_host_start beyond "://" means a username or password precedes the host. These refusals
    // leave the URL unchanged but return true, as an ignored value rather than a failure.
    if (type == SchemeType::File && (m_host_start > m_scheme_end + 3 || m_port))
        return true;
    if (old_type == SchemeType::File && m_host_kind == HostKind::Empty)
        return true;
    // 2.2-2.3. The new scheme, and no port when it is the new default.
    replace_range(0, m_scheme_end, scheme);
    m_scheme_end = static_cast<uint32_t>(scheme.size());
    m_scheme_type = static_cast<uint8_t>(type);
    if (m_port && detail::default_port(type) == m_port) {
        replace_range(m_host_end, m_path_start, {});
        m_port.reset();
    }
    return true;
}

namespace {

std::string serialize_userinfo(std::string_view username, std::string_view password)
{
    // ("u", "") gives "u@", ("", "p") gives ":p@" and ("", "") gives "", so an empty userinfo
    // leaves no '@' behind.
    std::string userinfo(username);
    if (!password.empty()) {
        userinfo += ':';
        userinfo += password;
    }
    if (!userinfo.empty())
        userinfo += '@';
    return userinfo;
}

} // namespace

bool Url::set_username(std::string_view username)
{
    if (cannot_have_credentials_or_port())
        return true;
    std::string encoded;
    detail::append_percent_encoded(encoded, username, detail::EncodeSet::Userinfo);
    const uint32_t start = m_scheme_end + 3;
    // password() views m_href, and the call copies it into the new userinfo string before
    // replace_range rewrites the buffer. The whole old userinfo, '@' included, is replaced.
    replace_range(start, m_host_start, serialize_userinfo(encoded, password()));
    m_username_end = static_cast<uint32_t>(start + encoded.size());
    return true;
}

bool Url::set_password(std::string_view password)
{
    if (cannot_have_credentials_or_port())
        return true;
    std::string encoded;
    detail::append_percent_encoded(encoded, password, detail::EncodeSet::Userinfo);
    const uint32_t start = m_scheme_end + 3;
    // The username is copied out of m_href before replace_range rewrites that range, and its
    // length then sets m_username_end.
    std::string user(username());
    replace_range(start, m_host_start, serialize_userinfo(user, encoded));
    m_username_end = static_cast<uint32_t>(start + user.size());
    return true;
}

bool Url::set_host(std::string_view host)
{
    if (m_opaque_path)
        return true;
    auto outcome = UrlParser::run_override(*this, host, StateOverride::Host);
    // Failed and FailedAfterChange give false. With FailedAfterChange, run_override has already
    // stored the valid new host whose port failed.
    return outcome == OverrideOutcome::Changed || outcome == OverrideOutcome::Unchanged;
}

bool Url::set_hostname(std::string_view hostname)
{
    if (m_opaque_path)
        return true;
    auto outcome = UrlParser::run_override(*this, hostname, StateOverride::Hostname);
    return outcome == OverrideOutcome::Changed || outcome == OverrideOutcome::Unchanged;
}

bool Url::set_port(std::string_view port)
{
    if (cannot_have_credentials_or_port())
        return true;
    // An empty value removes the port, whose ":digits" text lies in [m_host_end, m_path_start).
    if (port.empty()) {
        if (m_port) {
            replace_range(m_host_end, m_path_start, {});
            m_port.reset();
        }
        return true;
    }
    // Under an override, the port state stops at the first non-digit, so "8080abc" sets 8080. A
    // value with no leading digit fails.
    auto outcome = UrlParser::run_override(*this, port, StateOverride::Port);
    return outcome == OverrideOutcome::Changed || outcome == OverrideOutcome::Unchanged;
}

} // namespace tamsy::url
