#include "platform/url/url_pattern_init.h"

#include "platform/url/url.h"
#include "platform/url/url_parser.h"
#include "platform/url/url_pattern_canonicalization.h"
#include "platform/url/url_pattern_string.h"

#include <functional>
#include <string_view>
#include <utility>

namespace tamsy::url::pattern_detail {

namespace {

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_base_url_string(std::string_view input, InitType type)
{
    // 2.
    if (type != InitType::Pattern)
        return std::string(input);
    // 3. A base URL's text is literal text in a pattern.
    return escape_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type)
{
    // 1.
    if (input.empty())
        return false;
    // 2.
    if (input[0] == '/')
        return true;
    // 3.
    if (type == InitType::Url)
        return false;
    // 4.
    if (input.size() < 2)
        return false;
    // 5-7. An escaped slash, or a group that starts with one.
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// The first step of each "process <component> for init": a pattern's text
// stays as it is, a URL's is canonicalized.
template<typename Canonicalize>
Result<std::string, PatternError> for_type(std::string_view value, InitType type, Canonicalize canonicalize)
{
    if (type == InitType::Pattern)
        return std::string(value);
    return canonicalize(value);
}

std::string_view without_suffix(std::string_view value, char c)
{
    if (value.ends_with(c))
        value.remove_suffix(1);
    return value;
}

std::string_view without_prefix(std::string_view value, char c)
{
    if (value.starts_with(c))
        value.remove_prefix(1);
    return value;
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit, step 17.
Result<std::string, PatternError> process_pathname(std::string_view value, const std::optional<Url>& base_url,
    std::string_view protocol, InitType type)
{
    // 17.1.
    std::string pathname(value);
    // 17.2. A relative pathname is resolved against the base's directory.
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
        std::string base_path = process_base_url_string(base_url->path(), type);
        auto slash = base_path.rfind('/');
        if (slash != std::string::npos)
            pathname = base_path.substr(0, slash + 1) + pathname;
    }
    // 17.3. https://urlpattern.spec.whatwg.org/#process-pathname-for-init
    if (type == InitType::Pattern)
        return pathname;
    // A URL without a protocol gets the special schemes' hierarchical path.
    const bool special = detail::scheme_type_of(protocol) != detail::SchemeType::NotSpecial;
    if (special || protocol.empty())
        return canonicalize_pathname(pathname);
    return canonicalize_opaque_pathname(pathname);
}

// One of the dictionary's components and how it is processed.
struct ComponentStep {
    InitField field;
    std::function<Result<std::string, PatternError>(std::string_view)> process;
};

} // namespace

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
Result<UrlPatternInit, PatternError> process_init(const UrlPatternInit& init, InitType type)
{
    // 1-9. The callers' starting values: empty texts for a URL, missing
    // components for a pattern.
    UrlPatternInit result;
    if (type == InitType::Url) {
        for (InitField field : init_fields)
            result.*field = std::string();
    }
    // 10-11. Each component comes from the base unless the dictionary gives
    // it or a component before it.
    std::optional<Url> base_url;
    if (init.base_url) {
        // 11.1-11.2.
        auto parsed = Url::parse(*init.base_url);
        if (!parsed)
            return unexpected(PatternError { "invalid base URL '" + *init.base_url + "'" });
        base_url = std::move(*parsed);
        const Url& base = *base_url;
        // 11.3.
        if (!init.protocol)
            result.protocol = process_base_url_string(base.scheme(), type);
        // 11.4-11.5. A pattern takes no credentials from its base.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username)
            result.username = process_base_url_string(base.username(), type);
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username
            && !init.password)
            result.password = process_base_url_string(base.password(), type);
        // 11.6.
        if (!init.protocol && !init.hostname)
            result.hostname = process_base_url_string(base.host(), type);
        // 11.7.
        if (!init.protocol && !init.hostname && !init.port) {
            auto port = base.port();
            result.port = port ? std::to_string(*port) : std::string();
        }
        // 11.8.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname)
            result.pathname = process_base_url_string(base.path(), type);
        // 11.9.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
            result.search = process_base_url_string(base.query().value_or(""), type);
        // 11.10.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash)
            result.hash = process_base_url_string(base.fragment().value_or(""), type);
    }
    // 12-19. The dictionary's own components, in order: the first that
    // cannot be processed is the failure. Hostname and port read the
    // protocol processed before them.
    const std::optional<std::string>& protocol = result.protocol;
    const ComponentStep steps[] = {
        // https://urlpattern.spec.whatwg.org/#process-protocol-for-init
        { &UrlPatternInit::protocol,
            [&](std::string_view v) { return for_type(without_suffix(v, ':'), type, canonicalize_protocol); } },
        // https://urlpattern.spec.whatwg.org/#process-username-for-init
        { &UrlPatternInit::username, [&](std::string_view v) { return for_type(v, type, canonicalize_username); } },
        // https://urlpattern.spec.whatwg.org/#process-password-for-init
        { &UrlPatternInit::password, [&](std::string_view v) { return for_type(v, type, canonicalize_password); } },
        // https://urlpattern.spec.whatwg.org/#process-hostname-for-init
        { &UrlPatternInit::hostname,
            [&](std::string_view v) {
                return for_type(v, type, [&](std::string_view s) { return canonicalize_hostname_for(s, protocol); });
            } },
        // https://urlpattern.spec.whatwg.org/#process-port-for-init
        { &UrlPatternInit::port,
            [&](std::string_view v) {
                return for_type(v, type, [&](std::string_view s) { return canonicalize_port_for(s, protocol); });
            } },
        // Step 17.
        { &UrlPatternInit::pathname,
            [&](std::string_view v) { return process_pathname(v, base_url, protocol.value_or(""), type); } },
        // https://urlpattern.spec.whatwg.org/#process-search-for-init
        { &UrlPatternInit::search,
            [&](std::string_view v) { return for_type(without_prefix(v, '?'), type, canonicalize_search); } },
        // https://urlpattern.spec.whatwg.org/#process-hash-for-init
        { &UrlPatternInit::hash,
            [&](std::string_view v) { return for_type(without_prefix(v, '#'), type, canonicalize_hash); } },
    };
    for (const ComponentStep& step : steps) {
        if (!(init.*step.field))
            continue;
        auto value = step.process(*(init.*step.field));
        if (!value)
            return unexpected(std::move(value).error());
        result.*step.field = std::move(*value);
    }
    // 20.
    return result;
}

} // namespace tamsy::url::pattern_detail
