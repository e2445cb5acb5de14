// The URL record's behaviour that callers rely on beyond the conformance
// data: the failure texts, the components of a parsed record, and the setters
// used by the URL model and URL Pattern.

#include "platform/url/url.h"

#include <gtest/gtest.h>

#include <array>

#include <string>

namespace {

using tamsy::url::HostKind;
using tamsy::url::ParseErrorKind;
using tamsy::url::Url;

struct FailureCase {
    const char* name;
    const char* input;
    const char* base;
    const char* message;
};

class ParseFailure : public testing::TestWithParam<FailureCase> { };

TEST_P(ParseFailure, CarriesTheExactText)
{
    const FailureCase& test_case = GetParam();
    std::optional<Url> base;
    if (test_case.base) {
        auto parsed = Url::parse(test_case.base);
        ASSERT_TRUE(parsed);
        base = *parsed;
    }
    auto url = Url::parse(test_case.input, base ? &*base : nullptr);
    ASSERT_FALSE(url) << url->href();
    EXPECT_EQ(url.error().message(), test_case.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseFailure,
    testing::Values(FailureCase { "no_scheme_no_base", "/dashboard", nullptr, "relative URL without a base" },
        FailureCase { "empty_input", "", nullptr, "relative URL without a base" },
        FailureCase { "opaque_base", "x", "data:text/plain,a", "relative URL with a cannot-be-a-base base" },
        FailureCase { "empty_special_host", "https://", nullptr, "empty host" },
        FailureCase { "empty_host_after_credentials", "https://user@/x", nullptr, "empty host" },
        FailureCase { "empty_host_before_port", "https://:443/", nullptr, "empty host" },
        FailureCase { "port_too_large", "https://a:65536/", nullptr, "invalid port number" },
        FailureCase { "port_not_a_number", "https://a:4x3/", nullptr, "invalid port number" },
        FailureCase { "ipv4_out_of_range", "https://256.0.0.1.1/", nullptr, "invalid IPv4 address" },
        FailureCase { "ipv4_last_part_too_large", "https://1.2.3.256/", nullptr, "invalid IPv4 address" },
        FailureCase { "ipv6_unclosed", "https://[::1/", nullptr, "invalid IPv6 address" },
        FailureCase { "ipv6_bad_piece", "https://[1:2:3:4:5:6:7:8:9]/", nullptr, "invalid IPv6 address" },
        FailureCase { "forbidden_host_code_point", "https://a<b/", nullptr, "invalid domain character" },
        FailureCase { "forbidden_in_opaque_host", "foo://a b/", nullptr, "invalid domain character" },
        FailureCase { "percent_decoded_forbidden", "https://a%25b/", nullptr, "invalid domain character" },
        FailureCase { "idna_failure", "https://xn--a.\u00df/", nullptr, "invalid international domain name" },
        FailureCase { "soft_hyphen_only", "https://%C2%AD/", nullptr, "invalid international domain name" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseError, TextsOfTheSetterAndSizeFailures)
{
    EXPECT_EQ((tamsy::url::ParseError { ParseErrorKind::SetHostOnCannotBeABaseUrl }.message()),
        "a cannot-be-a-base URL doesn\u2019t have a host to set");
    EXPECT_EQ((tamsy::url::ParseError { ParseErrorKind::Overflow }.message()), "URLs more than 4 GB are not supported");
}

TEST(Url, ComponentsOfAFullUrl)
{
    auto url = Url::parse("  HTTPS://us%65r:pa ss@Tamsy.EXAMPLE:8443/a/./b/../c?q=1 2#frag ment\n");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://us%65r:pa%20ss@tamsy.example:8443/a/c?q=1%202#frag%20ment");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "us%65r");
    EXPECT_EQ(url->password(), "pa%20ss");
    EXPECT_TRUE(url->has_host());
    EXPECT_EQ(url->host(), "tamsy.example");
    EXPECT_EQ(url->host_kind(), HostKind::Domain);
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/c");
    EXPECT_EQ(url->query(), "q=1%202");
    EXPECT_EQ(url->fragment(), "frag%20ment");
    EXPECT_TRUE(url->is_special());
    EXPECT_FALSE(url->has_opaque_path());
}

TEST(Url, DefaultPortIsDroppedAndHostsAreCanonical)
{
    auto url = Url::parse("https://0x7f.1:443");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://127.0.0.1/");
    EXPECT_EQ(url->host_kind(), HostKind::Ipv4);
    EXPECT_EQ(url->port(), std::nullopt);
    auto v6 = Url::parse("http://[0:0:0:0:0:ffff:1.2.3.4]:80/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "[::ffff:102:304]");
    EXPECT_EQ(v6->host_kind(), HostKind::Ipv6);
}

TEST(Url, AbsentAndEmptyQueryAndFragmentDiffer)
{
    auto none = Url::parse("https://a/");
    auto empty = Url::parse("https://a/?#");
    ASSERT_TRUE(none && empty);
    EXPECT_EQ(none->query(), std::nullopt);
    EXPECT_EQ(none->fragment(), std::nullopt);
    EXPECT_EQ(empty->query(), "");
    EXPECT_EQ(empty->fragment(), "");
}

TEST(Url, NonSpecialAndOpaque)
{
    auto local = Url::parse("tamsy://localhost/?offline=1");
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->is_special());
    EXPECT_EQ(local->host(), "localhost");
    EXPECT_EQ(local->host_kind(), HostKind::Opaque);
    EXPECT_EQ(local->path(), "/");
    auto opaque = Url::parse("mailto:someone@example.com");
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_FALSE(opaque->has_host());
    EXPECT_EQ(opaque->path(), "someone@example.com");
}

struct RelativeCase {
    const char* name;
    const char* input;
    const char* expected;
};

class RelativeResolution : public testing::TestWithParam<RelativeCase> { };

TEST_P(RelativeResolution, AgainstAServiceBase)
{
    auto base = Url::parse("https://tamsycorvel.com/dashboard/decks/7?x=1#top");
    ASSERT_TRUE(base);
    auto url = Url::parse(GetParam().input, &*base);
    ASSERT_TRUE(url) << GetParam().input;
    EXPECT_EQ(url->href(), GetParam().expected);
}

constexpr std::array relative_cases {
    RelativeCase { "empty", "", "https://tamsycorvel.com/dashboard/decks/7?x=1" },
    RelativeCase { "fragment", "#other", "https://tamsycorvel.com/dashboard/decks/7?x=1#other" },
    RelativeCase { "query", "?y=2", "https://tamsycorvel.com/dashboard/decks/7?y=2" },
    RelativeCase { "sibling", "8", "https://tamsycorvel.com/dashboard/decks/8" },
    RelativeCase { "two_levels_up", "../../settings", "https://tamsycorvel.com/settings" },
    RelativeCase { "encoded_dot_segment", "/a/%2e%2E/b", "https://tamsycorvel.com/b" },
    RelativeCase { "backslashes_as_authority", "\\\\evil.example\\x", "https://evil.example/x" },
    RelativeCase { "scheme_relative", "//other.example:8443", "https://other.example:8443/" },
    RelativeCase { "other_scheme", "http:x", "http://x/" },
};

INSTANTIATE_TEST_SUITE_P(Cases, RelativeResolution, testing::ValuesIn(relative_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Setters, PathQueryAndFragment)
{
    auto url = Url::parse("https://a.example/old?q#f");
    ASSERT_TRUE(url);
    url->set_path("/new path/../x y");
    EXPECT_EQ(url->href(), "https://a.example/x%20y?q#f");
    url->set_query("a=b c&'");
    EXPECT_EQ(url->href(), "https://a.example/x%20y?a=b%20c&%27#f");
    url->set_query("");
    EXPECT_EQ(url->href(), "https://a.example/x%20y?#f");
    url->set_query(std::nullopt);
    EXPECT_EQ(url->href(), "https://a.example/x%20y#f");
    url->set_fragment("top <1>");
    EXPECT_EQ(url->href(), "https://a.example/x%20y#top%20%3C1%3E");
    url->set_fragment(std::nullopt);
    EXPECT_EQ(url->href(), "https://a.example/x%20y");
    EXPECT_EQ(url->fragment(), std::nullopt);
    auto reparsed = Url::parse(url->href());
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(*reparsed, *url);
}

TEST(Setters, ReportFailures)
{
    auto url = Url::parse("https://a.example:8080/p");
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->set_port("99999"));
    EXPECT_FALSE(url->set_port("x"));
    EXPECT_EQ(url->port(), 8080);
    EXPECT_TRUE(url->set_port("443"));
    EXPECT_EQ(url->href(), "https://a.example/p");
    EXPECT_FALSE(url->set_hostname("b.example:1"));
    EXPECT_FALSE(url->set_host("a b"));
    EXPECT_EQ(url->host(), "a.example");
    EXPECT_TRUE(url->set_host("B.example:9"));
    EXPECT_EQ(url->href(), "https://b.example:9/p");
    EXPECT_FALSE(url->set_protocol("1http"));
    EXPECT_TRUE(url->set_protocol("foo"));
    EXPECT_EQ(url->scheme(), "https") << "special schemes stay special";
    EXPECT_TRUE(url->set_protocol("wss"));
    EXPECT_EQ(url->href(), "wss://b.example:9/p");
    EXPECT_TRUE(url->set_username("u@"));
    EXPECT_TRUE(url->set_password("p:"));
    EXPECT_EQ(url->href(), "wss://u%40:p%3A@b.example:9/p");
    EXPECT_FALSE(url->set_href("no scheme"));
    EXPECT_TRUE(url->set_href("http://c/"));
    EXPECT_EQ(url->href(), "http://c/");
}

TEST(Setters, NonSpecialUrlWithoutHostGainsOne)
{
    auto url = Url::parse("tamsy:/.//p");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "//p");
    EXPECT_TRUE(url->set_host("localhost"));
    EXPECT_EQ(url->href(), "tamsy://localhost//p");
    url->set_path("//q");
    EXPECT_EQ(url->href(), "tamsy://localhost//q");
}

} // namespace
