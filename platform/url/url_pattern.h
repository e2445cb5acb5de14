#pragma once

// URL patterns: a URL pattern string or dictionary compiled into eight
// component matchers (protocol, username, password, hostname, port, pathname,
// search, hash), and the test of a URL against them.
//
// Matching runs on a small matcher of our own, not std::regex: each component
// compiles into a program for a Thompson-style virtual machine that walks the
// input once with at most one thread per instruction, so a test costs
// O(input length x program size x groups) whatever the pattern, and no stack
// that grows with the input; programs are capped at 65,536 instructions.
// Patterns that are "*" or plain text are compared without the machine.
// Custom regular
// expression groups ("(...)") are compiled into the same program; the
// supported syntax is the ECMAScript subset that needs no backtracking
// (literals, escapes, ".", classes with set operations, alternation, groups,
// greedy and lazy quantifiers, ^, $, \b, \B). Backreferences, lookaround,
// \p{...}, \q{...} and modifier groups are rejected when the pattern is
// compiled, with a message that says so.

#include "platform/base/result.h"
#include "platform/url/url.h"
#include "platform/url/url_pattern_constructor_string_parser.h"
#include "platform/url/url_pattern_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsy::url {

struct UrlPatternOptions {
    // Applies to pathname, search and hash only, as for the web's URLPattern.
    IgnoreCase ignore_case { IgnoreCase::No };
};

// One component's match: the component text matched and each group by name
// in pattern order; a group that took no part in the match is nullopt.
struct ComponentMatch {
    std::string input;
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
    std::array<ComponentMatch, pattern_component_count> components;

    const ComponentMatch& operator[](PatternComponent c) const
    {
        return components[static_cast<size_t>(c)];
    }
};

namespace pattern_detail {
struct CompiledComponent;
}

class UrlPattern {
public:
    // From component texts; components left out match anything, or are taken
    // from base_url when it is given.
    static Result<UrlPattern, PatternError> create(const UrlPatternInit& init, UrlPatternOptions options = {});
    // From a constructor string with an optional base URL.
    static Result<UrlPattern, PatternError> create(std::string_view input, std::optional<std::string_view> base_url,
        UrlPatternOptions options = {});

    UrlPattern(UrlPattern&&) noexcept;
    UrlPattern& operator=(UrlPattern&&) noexcept;
    ~UrlPattern();

    // Whether a parsed URL matches every component.
    bool test(const Url& url) const;
    std::optional<UrlPatternResult> exec(const Url& url) const;

    // The same for a URL text, parsed against an optional base: a text that is
    // no URL does not match.
    bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
    std::optional<UrlPatternResult> exec(std::string_view input,
        std::optional<std::string_view> base_url = std::nullopt) const;

    // The same for component texts (its base_url included); an input that
    // cannot be canonicalized does not match.
    std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

    // The normalized pattern text of a component ("https", "/*", ...).
    std::string_view pattern_string(PatternComponent) const;
    bool has_regexp_groups() const;

private:
    UrlPattern();
    bool matches_components(const std::array<std::string_view, pattern_component_count>&) const;
    std::optional<UrlPatternResult> exec_components(const std::array<std::string_view, pattern_component_count>&) const;

    std::array<std::unique_ptr<pattern_detail::CompiledComponent>, pattern_component_count> m_components;
};

} // namespace tamsy::url
