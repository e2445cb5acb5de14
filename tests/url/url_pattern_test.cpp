// URL patterns as the access table compiles them, the errors a bad pattern
// reports, and inputs long enough to break a backtracking matcher.

#include "platform/url/url_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tamsy::url::PatternComponent;
using tamsy::url::Url;
using tamsy::url::UrlPattern;

// The access table's remote patterns: a constructor string without a base,
// search and hash "*" when absent or empty, pathname "*" when absent, empty
// or "/".
UrlPattern remote_pattern(std::string_view text)
{
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros can only be used in
    // functions that return void.
    auto init = tamsy::url::parse_constructor_string(text);
    EXPECT_TRUE(init) << init.error().message;
    // Pointers to the two optional fields let one rule serve both. A field that is absent or
    // present but empty becomes "*", so any query and any fragment match.
    for (auto* field : { &init->search, &init->hash }) {
        if (!*field || (*field)->empty())
            *field = "*";
    }
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/")
        init->pathname = "*";
    auto pattern = UrlPattern::create(*init);
    EXPECT_TRUE(pattern) << pattern.error().message;
    // Moving out of the result hands over the compiled pattern instead of copying it.
    return std::move(pattern).value();
}

// A URL that fails to parse fails the test and also counts as no match.
bool matches(const UrlPattern& pattern, std::string_view text)
{
    auto url = Url::parse(text);
    EXPECT_TRUE(url) << text;
    return url && pattern.test(*url);
}

struct AccessCase {
    const char* name;
    const char* url;
    bool allowed;
};

// Each parameter is a (host, case) pair, so every case runs against both hosts.
class AccessTablePattern : public testing::TestWithParam<std::tuple<const char*, AccessCase>> { };

TEST_P(AccessTablePattern, Test)
{
    const auto& [host, c] = GetParam();
    UrlPattern pattern = remote_pattern("https://" + std::string(host) + "/*");
    std::string url = c.url;
    // Replaces every "HOST", not only the first. The hosts are lower case, so a replacement can
    // never bring back "HOST" and the loop ends.
    for (size_t at; (at = url.find("HOST")) != std::string::npos;)
        url.replace(at, 4, host);
    EXPECT_EQ(matches(pattern, url), c.allowed) << url;
}

// Only the exact host matches: subdomains, prefix or suffix hosts and a trailing dot are refused.
// Only https matches. ":443" is the https default port and counts as no port, while ":8443" is
// refused.
constexpr AccessCase access_cases[] = {
    { "root", "https://HOST/", true },
    { "no_slash", "https://HOST", true },
    { "dashboard", "https://HOST/dashboard", true },
    { "deep_path_query_fragment", "https://HOST/dashboard/projection?mode=extend&x=%20#top", true },
    { "empty_query_and_fragment", "https://HOST/a?#", true },
    { "default_port_written", "https://HOST:443/a", true },
    { "plain_http", "http://HOST/", false },
    { "secure_websocket", "wss://HOST/", false },
    { "sub_domain", "https://www.HOST/", false },
    { "host_as_prefix", "https://HOST.example/", false },
    { "host_as_suffix", "https://evilHOST/", false },
    { "trailing_dot", "https://HOST./", false },
    { "other_port", "https://HOST:8443/", false },
    { "other_host", "https://example.com/", false },
    { "local_origin", "tamsy://localhost/index.html", false },
};

// Combine yields 2 × 15 = 30 tests. A ".test" host names them with "dev_", the other with
// "service_", for example dev_root and service_root, which keeps the names unique.
INSTANTIATE_TEST_SUITE_P(Hosts, AccessTablePattern,
    testing::Combine(testing::Values("tamsycorvel.test", "tamsycorvel.com"), testing::ValuesIn(access_cases)),
    [](const auto& info) {
        std::string host = std::get<0>(info.param);
        return (host.ends_with(".test") ? std::string("dev_") : std::string("service_")) + std::get<1>(info.param).name;
    });

TEST(AccessTablePattern, UpperCaseInputIsCanonicalized)
{
    // The scheme and host compare in lower case, while the pathname keeps its case and is still
    // covered by "*".
    EXPECT_TRUE(matches(remote_pattern("https://tamsycorvel.com/*"), "HTTPS://TamsyCorvel.COM/Dashboard"));
}

TEST(AccessTablePattern, CompilesToLiteralHostAndWildcards)
{
    UrlPattern pattern = remote_pattern("https://tamsycorvel.test/*");
    EXPECT_EQ(pattern.pattern_string(PatternComponent::Protocol), "https");
    EXPECT_EQ(pattern.pattern_string(PatternComponent::Username), "*");
    EXPECT_EQ(pattern.pattern_string(PatternComponent::Hostname), "tamsycorvel.test");
    EXPECT_EQ(pattern.pattern_string(PatternComponent::Port), "");
    EXPECT_EQ(pattern.pattern_string(PatternComponent::Pathname), "/*");
    EXPECT_EQ(pattern.pattern_string(PatternComponent::Search), "*");
    EXPECT_EQ(pattern.pattern_string(PatternComponent::Hash), "*");
    // The pattern is literals and wildcards only, with no regular-expression groups.
    EXPECT_FALSE(pattern.has_regexp_groups());
}

// Bad patterns fail with a message that says what is wrong.
struct BadPattern {
    const char* name;
    const char* pattern;
    const char* message_part;
};

class BadPatternTest : public testing::TestWithParam<BadPattern> { };

TEST_P(BadPatternTest, ReportsReadableError)
{
    // With no base URL, a relative pattern such as "/dashboard" cannot be compiled.
    auto pattern = UrlPattern::create(GetParam().pattern, std::nullopt);
    ASSERT_FALSE(pattern);
    // Only a part of the message is checked, so the wording around it can change.
    EXPECT_NE(pattern.error().message.find(GetParam().message_part), std::string::npos) << pattern.error().message;
}

// 99999 is above the highest port, 65535. Read as written, "(?:a{1000}){1000}" stands for 1000 ×
// 1000, that is a million, copies of "a".
constexpr BadPattern bad_patterns[] = {
    { "relative_without_base", "/dashboard", "base URL" },
    { "unclosed_group", "https://example.com/{a", "'{'" },
    { "backreference", "https://example.com/(a)(\\1)", "backreferences" },
    { "lookahead", "https://example.com/((?=a)a)", "lookaround" },
    { "nothing_to_repeat", "https://example.com/(*a)", "nothing to repeat" },
    { "duplicate_name", "https://example.com/:a/:a", "duplicate group name" },
    { "bad_port", "https://example.com:99999/", "port" },
    { "program_too_large", "https://example.com/((?:a{1000}){1000})", "too large" },
};

INSTANTIATE_TEST_SUITE_P(Patterns, BadPatternTest, testing::ValuesIn(bad_patterns),
    [](const auto& info) { return std::string(info.param.name); });

// Long inputs: the matcher walks the input once, so 50,000 characters cost
// no more stack and no more than linear work for each pattern here.
struct LongInput {
    const char* name;
    const char* pattern;
    bool matches;
    const char* group; // the first group's expected length is the path's
};

class LongInputTest : public testing::TestWithParam<LongInput> { };

TEST_P(LongInputTest, MatchesWithoutBlowingUp)
{
    // One path segment of 50,000 'a' characters, the same for every pattern.
    const std::string segment(50000, 'a');
    const std::string url = "https://tamsycorvel.com/" + segment;
    auto pattern = UrlPattern::create(GetParam().pattern, std::nullopt);
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto result = pattern->exec(url);
    // no_match_at_end must fail, because the input holds no 'b'.
    ASSERT_EQ(result.has_value(), GetParam().matches);
    if (!result)
        return;
    // A group is a pair: the name ("0" for "*" and unnamed groups, else the name written) and an
    // optional captured value.
    const auto& groups = (*result)[PatternComponent::Pathname].groups;
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front().first, GetParam().group);
    ASSERT_TRUE(groups.front().second);
    // The first group must capture the whole 50,000-character segment. A shorter capture would
    // mean the matcher split the input.
    EXPECT_EQ(groups.front().second->size(), segment.size());
}

constexpr LongInput long_inputs[] = {
    { "full_wildcard", "https://tamsycorvel.com/*", true, "0" },
    { "named_segment", "https://tamsycorvel.com/:name", true, "name" },
    { "segment_regexp", "https://tamsycorvel.com/([^\\/]+?)", true, "0" },
    { "any_regexp", "https://tamsycorvel.com/(.*)", true, "0" },
    { "nested_repeats", "https://tamsycorvel.com/((?:a*)*)", true, "0" },
    { "repeated_segments", "https://tamsycorvel.com/:a+", true, "a" },
    { "no_match_at_end", "https://tamsycorvel.com/(a*a*a*b)", false, "0" },
};

INSTANTIATE_TEST_SUITE_P(Patterns, LongInputTest, testing::ValuesIn(long_inputs),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlPatternLongInput, AccessTablePatternOnLongPath)
{
    // The path and the query hold 50,000 characters each, so the pathname "*" and the search "*"
    // both meet a long component.
    std::string url = "https://tamsycorvel.test/" + std::string(50000, 'x') + "?" + std::string(50000, 'q');
    EXPECT_TRUE(matches(remote_pattern("https://tamsycorvel.test/*"), url));
    // The second pattern differs only in its hostname, so the long URL must fail on that alone.
    EXPECT_FALSE(matches(remote_pattern("https://tamsycorvel.com/*"), url));
}

// Groups report in pattern order, with an unmatched optional one empty.
TEST(UrlPatternExec, GroupsInPatternOrder)
{
    // ":sub" captures the host label. "{/:page}?" makes the slash and the second segment optional
    // together.
    auto pattern = UrlPattern::create("https://:sub.example.com/:section{/:page}?", std::nullopt);
    ASSERT_TRUE(pattern) << pattern.error().message;
    // "/docs" has no second segment, so "page" stays unmatched.
    auto result = pattern->exec("https://www.example.com/docs");
    ASSERT_TRUE(result);
    ASSERT_EQ((*result)[PatternComponent::Hostname].groups.size(), 1u);
    EXPECT_EQ((*result)[PatternComponent::Hostname].groups[0].second, "www");
    const auto& path = (*result)[PatternComponent::Pathname].groups;
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].first, "section");
    EXPECT_EQ(path[0].second, "docs");
    EXPECT_EQ(path[1].first, "page");
    // The unmatched optional group is still listed in pattern order, with an empty value.
    EXPECT_FALSE(path[1].second);
}

} // namespace
