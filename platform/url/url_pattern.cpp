// The URL pattern: eight compiled components, made from a dictionary or a
// constructor string, and the match of a URL against them. The algorithms
// behind it live in their own files: url_pattern_tokenizer, _parser (part
// lists), _string (pattern strings), _compiler, _canonicalization, _init
// (dictionaries) and _constructor_string_parser.

#include "platform/url/url_pattern.h"

#include "platform/url/url_parser.h"
#include "platform/url/url_pattern_canonicalization.h"
#include "platform/url/url_pattern_compiler.h"
#include "platform/url/url_pattern_init.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tamsy::url {

using pattern_detail::CompiledComponent;
using pattern_detail::ComponentOptions;
using pattern_detail::EncodingCallback;
using pattern_detail::InitField;
using pattern_detail::InitType;
using pattern_detail::init_fields;

namespace {

PatternError in_component(PatternComponent c, const PatternError& e)
{
    return PatternError { std::string(pattern_component_name(c)) + ": " + e.message };
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
// "[", or "[" escaped or opening a group. A text of one multi-byte code
// point has two bytes but starts with none of these, so counting bytes for
// the length is exact.
bool hostname_pattern_is_ipv6_address(std::string_view input)
{
    if (input.size() < 2)
        return false;
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// The component texts of a URL as a pattern sees them; the port text lives
// in the caller's buffer.
std::array<std::string_view, pattern_component_count> url_components(const Url& url, std::string& port)
{
    auto p = url.port();
    port = p ? std::to_string(*p) : std::string();
    return { url.scheme(), url.username(), url.password(), url.host(), port, url.path(),
        url.query().value_or(""), url.fragment().value_or("") };
}

// A URL text parsed against an optional base text; either failing to parse
// means no match.
std::optional<Url> parse_input(std::string_view input, std::optional<std::string_view> base_url)
{
    std::optional<Url> base;
    if (base_url) {
        auto parsed = Url::parse(*base_url);
        if (!parsed)
            return std::nullopt;
        base = std::move(*parsed);
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    if (!url)
        return std::nullopt;
    return std::move(*url);
}

std::string_view field_or_empty(const std::optional<std::string>& v)
{
    return v ? std::string_view(*v) : std::string_view();
}

} // namespace

std::string_view pattern_component_name(PatternComponent c)
{
    static constexpr std::array<std::string_view, pattern_component_count> names { "protocol", "username",
        "password", "hostname", "port", "pathname", "search", "hash" };
    return names[static_cast<size_t>(c)];
}

UrlPattern::UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

// https://urlpattern.spec.whatwg.org/#url-pattern-create, for a constructor
// string.
Result<UrlPattern, PatternError> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
    UrlPatternOptions options)
{
    // 2.1.
    auto init = parse_constructor_string(input);
    if (!init)
        return unexpected(std::move(init).error());
    // 2.2. A string without a protocol is relative.
    if (!base_url && !init->protocol)
        return unexpected(PatternError { "a relative pattern needs a base URL" });
    // 2.3.
    if (base_url)
        init->base_url = std::string(*base_url);
    return create(*init, options);
}

// https://urlpattern.spec.whatwg.org/#url-pattern-create, for a dictionary.
Result<UrlPattern, PatternError> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options)
{
    // 4.
    auto processed = pattern_detail::process_init(init, InitType::Pattern);
    if (!processed)
        return unexpected(std::move(processed).error());
    UrlPatternInit& p = *processed;
    // 5. Components left out match anything.
    for (InitField f : init_fields) {
        if (!(p.*f))
            p.*f = "*";
    }
    // 6. A special scheme's default port is written as no port.
    if (auto port = detail::default_port(detail::scheme_type_of(*p.protocol));
        port && *p.port == std::to_string(*port))
        p.port = std::string();

    // 7.
    UrlPattern pattern;
    struct Step {
        PatternComponent component;
        const std::optional<std::string>& text;
        EncodingCallback encode;
        const ComponentOptions* options;
    };
    auto compile = [&](const Step& step) -> Result<Ok, PatternError> {
        auto compiled = pattern_detail::compile_component(*step.text, step.encode, *step.options);
        if (!compiled)
            return unexpected(in_component(step.component, std::move(compiled).error()));
        pattern.m_components[static_cast<size_t>(step.component)]
            = std::make_unique<CompiledComponent>(std::move(*compiled));
        return Ok {};
    };
    using namespace pattern_detail;
    // 8-13. Case always matters up to the port.
    const bool ipv6 = hostname_pattern_is_ipv6_address(*p.hostname);
    const Step first_steps[] = {
        { PatternComponent::Protocol, p.protocol, canonicalize_protocol, &default_options },
        { PatternComponent::Username, p.username, canonicalize_username, &default_options },
        { PatternComponent::Password, p.password, canonicalize_password, &default_options },
        { PatternComponent::Hostname, p.hostname, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname,
            &hostname_options },
        { PatternComponent::Port, p.port, canonicalize_port, &default_options },
    };
    for (const Step& step : first_steps) {
        if (auto compiled = compile(step); !compiled)
            return unexpected(std::move(compiled).error());
    }
    // 14.
    ComponentOptions compile_options = default_options;
    compile_options.ignore_case = options.ignore_case;
    ComponentOptions path_options = pathname_options;
    path_options.ignore_case = options.ignore_case;
    // 15-18. Hierarchical paths for protocols that may be special, opaque
    // ones else.
    const bool special = protocol_component_matches_special_scheme(*pattern.m_components[0]);
    const Step last_steps[] = {
        { PatternComponent::Pathname, p.pathname, special ? canonicalize_pathname : canonicalize_opaque_pathname,
            special ? &path_options : &compile_options },
        { PatternComponent::Search, p.search, canonicalize_search, &compile_options },
        { PatternComponent::Hash, p.hash, canonicalize_hash, &compile_options },
    };
    for (const Step& step : last_steps) {
        if (auto compiled = compile(step); !compiled)
            return unexpected(std::move(compiled).error());
    }
    // 19.
    return pattern;
}

std::string_view UrlPattern::pattern_string(PatternComponent c) const
{
    return m_components[static_cast<size_t>(c)]->pattern_string;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-has-regexp-groups
bool UrlPattern::has_regexp_groups() const
{
    return std::any_of(
        m_components.begin(), m_components.end(), [](const auto& c) { return c->has_regexp_groups; });
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match, from the component
// texts on: each component's match, then its groups.
std::optional<UrlPatternResult> UrlPattern::exec_components(
    const std::array<std::string_view, pattern_component_count>& inputs) const
{
    UrlPatternResult result;
    std::vector<int64_t> slots;
    for (size_t i = 0; i < pattern_component_count; ++i) {
        const CompiledComponent& component = *m_components[i];
        if (!component.program.full_match(inputs[i], &slots))
            return std::nullopt;
        // https://urlpattern.spec.whatwg.org/#create-a-component-match-result
        // A group that took no part in the match has no value.
        ComponentMatch& match = result.components[i];
        match.input = std::string(inputs[i]);
        for (size_t g = 0; g < component.group_names.size(); ++g) {
            std::optional<std::string> value;
            int64_t start = slots[2 * g];
            int64_t end = slots[2 * g + 1];
            if (start >= 0 && end >= start)
                value = std::string(inputs[i].substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
            match.groups.emplace_back(component.group_names[g], std::move(value));
        }
    }
    return result;
}

// Fast path: test() needs no groups, so each component runs its shortcut or
// its program without captures; the answer is that of exec_components.
bool UrlPattern::matches_components(const std::array<std::string_view, pattern_component_count>& inputs) const
{
    for (size_t i = 0; i < pattern_component_count; ++i) {
        if (!m_components[i]->test(inputs[i]))
            return false;
    }
    return true;
}

bool UrlPattern::test(const Url& url) const
{
    std::string port;
    return matches_components(url_components(url, port));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const
{
    std::string port;
    return exec_components(url_components(url, port));
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const
{
    auto url = parse_input(input, base_url);
    return url && test(*url);
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
    std::optional<std::string_view> base_url) const
{
    auto url = parse_input(input, base_url);
    if (!url)
        return std::nullopt;
    return exec(*url);
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match, for a dictionary:
// one that cannot be canonicalized does not match.
std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const
{
    auto processed = pattern_detail::process_init(input, InitType::Url);
    if (!processed)
        return std::nullopt;
    std::array<std::string_view, pattern_component_count> inputs;
    for (size_t i = 0; i < pattern_component_count; ++i)
        inputs[i] = field_or_empty((*processed).*init_fields[i]);
    return exec_components(inputs);
}

} // namespace tamsy::url
