#include "platform/url/url_pattern_canonicalization.h"

#include "platform/url/percent_encoding.h"
#include "platform/url/url.h"
#include "platform/url/url_parser.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

namespace tamsy::url::pattern_detail {

namespace {

constexpr std::string_view dummy_url_text = "https://dummy.invalid/";

PatternError invalid(std::string_view what, std::string_view value)
{
    return PatternError { "invalid " + std::string(what) + " '" + std::string(value) + "'" };
}

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url
Url dummy_url()
{
    return std::move(Url::parse(dummy_url_text)).value();
}

// A dummy URL whose scheme is protocol, so that its default port and host
// rules apply; an empty protocol, or one that cannot be a scheme, yields the
// https dummy. The standard sets the dummy's scheme directly; Url has no such
// setter, so the scheme is parsed in with the dummy's text, which gives the
// same record for every protocol that is a scheme (the callers pass
// canonicalized ones).
Url dummy_url_for(std::string_view protocol)
{
    if (!protocol.empty()) {
        auto url = Url::parse(std::string(protocol) + "://dummy.invalid/");
        if (url && url->scheme() == protocol)
            return std::move(url).value();
    }
    return dummy_url();
}

// A dummy URL without a default port, for ports given without a scheme.
Url dummy_url_without_default_port()
{
    return std::move(Url::parse("dummy://dummy.invalid/")).value();
}

// The steps of the callbacks that run one setter on the dummy URL (username,
// password, search, hash): 1. the empty text stays empty; 2-5. the setter
// (the parser in the component's state) on the dummy; 6. the dummy's
// component. Setters that cannot fail return nothing.
template<typename Set, typename Get>
Canonicalized through_setter(std::string_view value, Set set, Get get, std::string_view what)
{
    if (value.empty())
        return std::string();
    Url url = dummy_url();
    if constexpr (std::is_same_v<std::invoke_result_t<Set, Url&, std::string_view>, bool>) {
        if (!std::invoke(set, url, value))
            return unexpected(invalid(what, value));
    } else {
        std::invoke(set, url, value);
    }
    return std::string(std::invoke(get, url));
}

} // namespace

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Canonicalized canonicalize_protocol(std::string_view value)
{
    // 1.
    if (value.empty())
        return std::string();
    // 2-3. The parser, not the scheme setter, so that a bad scheme fails.
    auto url = Url::parse(std::string(value) + "://dummy.invalid");
    if (!url)
        return unexpected(invalid("protocol", value));
    // 4.
    return std::string(url->scheme());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
Canonicalized canonicalize_username(std::string_view value)
{
    return through_setter(value, &Url::set_username, &Url::username, "username");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
Canonicalized canonicalize_password(std::string_view value)
{
    return through_setter(value, &Url::set_password, &Url::password, "password");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
Canonicalized canonicalize_hostname_for(std::string_view value, std::optional<std::string_view> protocol)
{
    // 1.
    if (value.empty())
        return std::string();
    // 2-3.
    Url url = protocol ? dummy_url_for(*protocol) : dummy_url();
    // 4-5. The hostname state, through the setter.
    if (!url.set_hostname(value))
        return unexpected(invalid("hostname", value));
    // 6.
    return std::string(url.host());
}

Canonicalized canonicalize_hostname(std::string_view value)
{
    return canonicalize_hostname_for(value, std::nullopt);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Canonicalized canonicalize_ipv6_hostname(std::string_view value)
{
    // 1.
    std::string result;
    // 2. Hex digits, brackets and colons, lower-cased.
    for (char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':')
            return unexpected(invalid("IPv6 hostname", value));
        result += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    // 3.
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
Canonicalized canonicalize_port_for(std::string_view value, std::optional<std::string_view> protocol)
{
    // 1.
    if (value.empty())
        return std::string();
    // 2-3. Only a scheme with a default port drops it. The API's port setter
    // leaves schemes without ports (file) alone, the parser does not, so they
    // get a dummy that takes one.
    const bool has_default_port = protocol && detail::default_port(detail::scheme_type_of(*protocol));
    Url url = has_default_port ? dummy_url_for(*protocol) : dummy_url_without_default_port();
    // 4-5. The port state, through the setter.
    if (!url.set_port(value))
        return unexpected(invalid("port", value));
    // 6.
    auto port = url.port();
    return port ? std::to_string(*port) : std::string();
}

Canonicalized canonicalize_port(std::string_view value)
{
    return canonicalize_port_for(value, std::nullopt);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
Canonicalized canonicalize_pathname(std::string_view value)
{
    // 1.
    if (value.empty())
        return std::string();
    // 2-4. A text without a leading slash gets a throw-away first segment,
    // so that the parser neither adds a slash nor resolves "." and ".." at
    // its start.
    const bool leading_slash = value.front() == '/';
    std::string modified = leading_slash ? std::string() : std::string("/-");
    modified += value;
    // 5-9. The path start state, through the setter.
    Url url = dummy_url();
    url.set_path(modified);
    std::string result(url.path());
    // 10. The throw-away segment goes again.
    if (!leading_slash)
        result.erase(0, std::min<size_t>(2, result.size()));
    // 11.
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
Canonicalized canonicalize_opaque_pathname(std::string_view value)
{
    // What the parser's opaque-path state keeps of value: C0 controls, DEL
    // and non-ASCII bytes percent-encoded, up to a '?' or '#'. The setters
    // cannot reach that state (an opaque path cannot be set), so its one step
    // is written out here.
    std::string result;
    detail::append_percent_encoded(result, value.substr(0, value.find_first_of("?#")), detail::EncodeSet::C0Control);
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
Canonicalized canonicalize_search(std::string_view value)
{
    return through_setter(
        value, [](Url& url, std::string_view v) { url.set_query(v); },
        [](const Url& url) { return url.query().value_or(""); }, "search");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Canonicalized canonicalize_hash(std::string_view value)
{
    return through_setter(
        value, [](Url& url, std::string_view v) { url.set_fragment(v); },
        [](const Url& url) { return url.fragment().value_or(""); }, "hash");
}

} // namespace tamsy::url::pattern_detail
