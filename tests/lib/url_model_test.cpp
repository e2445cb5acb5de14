// The URL model's edge cases, against the release origin https://tamsycorvel.com.

#include "src/lib/url_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace tamsy_corvel_desktop_lib;
using tamsy::url::Url;

// Parses a literal that every case expects to be valid. A parse failure becomes a non-fatal
// expectation failure carrying the parser's message. A default-constructed Url is then returned,
// so the calling test still reaches its own comparison and reports there as well.
Url parse(std::string_view text)
{
    auto url = Url::parse(text);
    // error() is only read when parsing failed; on success the streamed message is empty.
    EXPECT_TRUE(url) << text << ": " << (url ? "" : url.error().message());
    return url ? *url : Url {};
}

// One row of the app_base_url_from table. The name lambda at the end of the instantiation turns
// name into the test's suffix; raw is the input and expected the trimmed result.
struct BaseCase {
    const char* name;
    const char* raw;
    const char* expected;
};

class AppBaseUrlFrom : public testing::TestWithParam<BaseCase> { };

// The cases only hold if blanks are stripped before trailing slashes. In the tab case the slash
// sits inside the trailing no-break and ideographic spaces and newline, yet it is still removed;
// with three slashes, every trailing slash goes. The inner slash of "/a/" stays, giving ".../a".
// Input made only of blanks and slashes collapses to the empty string, just as empty input does.
TEST_P(AppBaseUrlFrom, TrimsBlanksAndTrailingSlashes)
{
    EXPECT_EQ(app_base_url_from(GetParam().raw), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppBaseUrlFrom,
    testing::Values(BaseCase { "bare", "https://tamsycorvel.com", "https://tamsycorvel.com" },
        BaseCase { "blanks_and_three_slashes", "  https://tamsycorvel.com///  ", "https://tamsycorvel.com" },
        BaseCase { "tabs_newlines_and_unicode_spaces", "\t\u00A0https://tamsycorvel.com/\u3000\n",
            "https://tamsycorvel.com" },
        BaseCase { "inner_slash_kept", "https://tamsycorvel.com/a/", "https://tamsycorvel.com/a" },
        BaseCase { "only_blanks_and_slashes", " // \u2003", "" },
        BaseCase { "empty", "", "" }),
    [](const auto& info) { return std::string(info.param.name); });

// With no argument, app_base_url() yields the compiled release origin in the same trimmed form,
// with no trailing slash.
TEST(AppBaseUrl, IsTheCompiledOrigin)
{
    EXPECT_EQ(app_base_url(), "https://tamsycorvel.com");
}

// One row for same_origin: two addresses and whether they must compare equal.
struct OriginCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

class SameOrigin : public testing::TestWithParam<OriginCase> { };

// Checking both argument orders pins same_origin as symmetric. A one-sided rule such as a prefix
// test would fail "other_host", where one host string starts with the other.
TEST_P(SameOrigin, ComparesSchemeHostAndEffectivePort)
{
    EXPECT_EQ(same_origin(parse(GetParam().a), parse(GetParam().b)), GetParam().same);
    EXPECT_EQ(same_origin(parse(GetParam().b), parse(GetParam().a)), GetParam().same);
}

// The cases define origin as scheme, case-folded host and effective port. An explicit 443 on https
// equals the default, but 8443 does not, and userinfo, path, query and fragment are ignored. On
// the local scheme an added port 1420 breaks equality. Two host-less data: addresses count as the
// same origin, while a host against no host does not.
INSTANTIATE_TEST_SUITE_P(Cases, SameOrigin,
    testing::Values(
        OriginCase { "explicit_443_with_path_query_fragment", "https://tamsycorvel.com",
            "https://tamsycorvel.com:443/a/b?c=d#e", true },
        OriginCase { "user_info_ignored", "https://tamsycorvel.com", "https://u:p@tamsycorvel.com/", true },
        OriginCase { "http_against_https", "https://tamsycorvel.com", "http://tamsycorvel.com", false },
        OriginCase { "port_8443", "https://tamsycorvel.com", "https://tamsycorvel.com:8443/", false },
        OriginCase { "other_host", "https://tamsycorvel.com", "https://tamsycorvel.com.evil/", false },
        OriginCase { "host_case_folded", "https://TamsyCorvel.COM", "https://tamsycorvel.com", true },
        OriginCase { "local_paths_and_queries", "tamsy://localhost/?offline=1", "tamsy://localhost/x/y?z#w",
            true },
        OriginCase { "local_with_port", "tamsy://localhost/", "tamsy://localhost:1420/", false },
        OriginCase { "local_against_service", "tamsy://localhost/", "https://localhost/", false },
        OriginCase { "no_hosts", "data:text/plain,a", "data:b", true },
        OriginCase { "host_against_none", "foo://h/", "foo:/h/", false }),
    [](const auto& info) { return std::string(info.param.name); });

// Row shared by the four predicate suites: one address and the expected boolean.
struct PredicateCase {
    const char* name;
    const char* address;
    bool expected;
};

class IsDashboardUrl : public testing::TestWithParam<PredicateCase> { };

// The match is by path segment, not string prefix: "/dashboard", "/dashboard/" and anything below
// "/dashboard/" pass, while "/dashboards", "/dashboardx" and "/Dashboard" fail. The address must
// also share the release origin, so another host, or port 8443, fails even with the right path.
TEST_P(IsDashboardUrl, HoldsForDashboardPathsOfTheService)
{
    EXPECT_EQ(is_dashboard_url(parse(GetParam().address)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsDashboardUrl,
    testing::Values(PredicateCase { "dashboard", "https://tamsycorvel.com/dashboard", true },
        PredicateCase { "dashboard_slash", "https://tamsycorvel.com/dashboard/", true },
        PredicateCase { "deck", "https://tamsycorvel.com/dashboard/decks/7?x#y", true },
        PredicateCase { "dashboards", "https://tamsycorvel.com/dashboards", false },
        PredicateCase { "dashboardx", "https://tamsycorvel.com/dashboardx", false },
        PredicateCase { "capital", "https://tamsycorvel.com/Dashboard", false },
        PredicateCase { "root", "https://tamsycorvel.com/", false },
        PredicateCase { "other_origin", "https://example.com/dashboard", false },
        PredicateCase { "other_port", "https://tamsycorvel.com:8443/dashboard", false }),
    [](const auto& info) { return std::string(info.param.name); });

class IsAppUrl : public testing::TestWithParam<PredicateCase> { };

// Only the origin matters: any path, query or fragment passes, and ":443" folds into the https
// default. http and the local shell scheme are other origins and fail.
TEST_P(IsAppUrl, HoldsForEveryAddressOfTheService)
{
    EXPECT_EQ(is_app_url(parse(GetParam().address)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsAppUrl,
    testing::Values(PredicateCase { "signed_out", "https://tamsycorvel.com/desktop/auth/logged-out", true },
        PredicateCase { "any_path", "https://tamsycorvel.com:443/a?b#c", true },
        PredicateCase { "http", "http://tamsycorvel.com/", false },
        PredicateCase { "local", "tamsy://localhost/", false }),
    [](const auto& info) { return std::string(info.param.name); });

class IsDesktopLoggedOutUrl : public testing::TestWithParam<PredicateCase> { };

// The path must match exactly while query and fragment are ignored. Unlike is_dashboard_url, one
// trailing slash is enough to fail.
TEST_P(IsDesktopLoggedOutUrl, HoldsForTheSignedOutPathOnly)
{
    EXPECT_EQ(is_desktop_logged_out_url(parse(GetParam().address)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsDesktopLoggedOutUrl,
    testing::Values(PredicateCase { "exact", "https://tamsycorvel.com/desktop/auth/logged-out", true },
        PredicateCase { "query_and_fragment", "https://tamsycorvel.com/desktop/auth/logged-out?a=1#b", true },
        PredicateCase { "trailing_slash", "https://tamsycorvel.com/desktop/auth/logged-out/", false },
        PredicateCase { "other_origin", "https://example.com/desktop/auth/logged-out", false },
        PredicateCase { "other_path", "https://tamsycorvel.com/desktop/auth/callback", false }),
    [](const auto& info) { return std::string(info.param.name); });

class IsDesktopShellUrl : public testing::TestWithParam<PredicateCase> { };

// Holds for the local shell scheme on host localhost with no port, whatever the path, query or
// fragment. An explicit port, even 80, fails, as do another host and the service origin.
TEST_P(IsDesktopShellUrl, HoldsForTheLocalOrigin)
{
    EXPECT_EQ(is_desktop_shell_url(parse(GetParam().address)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsDesktopShellUrl,
    testing::Values(PredicateCase { "index", "tamsy://localhost/index.html", true },
        PredicateCase { "sign_in", "tamsy://localhost/?desktop_logged_out=1", true },
        PredicateCase { "any_query_fragment", "tamsy://localhost/a/b?c#d", true },
        PredicateCase { "explicit_port", "tamsy://localhost:80/", false },
        PredicateCase { "other_host", "tamsy://example/", false },
        PredicateCase { "service", "https://tamsycorvel.com/", false }),
    [](const auto& info) { return std::string(info.param.name); });

// The login shell address is the local root carrying desktop_logged_out=1. The result can be
// empty, so it is asserted before href() is read.
TEST(DesktopLoginShellUrl, IsTheLocalRootWithTheSignedOutQuery)
{
    auto address = desktop_login_shell_url();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->href(), "tamsy://localhost/?desktop_logged_out=1");
}

// return_to separates absent (nullopt) from the empty string; the two produce different queries.
struct OfflineCase {
    const char* name;
    std::optional<std::string_view> return_to;
    const char* expected;
};

class DesktopOfflineShellUrl : public testing::TestWithParam<OfflineCase> { };

// return_to is form-encoded. A space becomes "+", while "/", "?", "=", ":" and "#" are
// percent-encoded, and é becomes its two UTF-8 bytes %C3%A9. Of the unreserved marks, "*-._" stay
// literal and "~" becomes %7E. An empty return_to still appends "return_to=", whereas nullopt
// leaves offline=1 alone.
TEST_P(DesktopOfflineShellUrl, CarriesTheReturnAddressFormEncoded)
{
    auto address = desktop_offline_shell_url(GetParam().return_to);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->href(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopOfflineShellUrl,
    testing::Values(OfflineCase { "without", std::nullopt, "tamsy://localhost/?offline=1" },
        OfflineCase { "empty", "", "tamsy://localhost/?offline=1&return_to=" },
        OfflineCase { "path_with_space", "/dashboard?a=b c",
            "tamsy://localhost/?offline=1&return_to=%2Fdashboard%3Fa%3Db+c" },
        OfflineCase { "absolute", "https://tamsycorvel.com/dashboard/decks/7#x",
            "tamsy://localhost/?offline=1&return_to=https%3A%2F%2Ftamsycorvel.com%2Fdashboard%2Fdecks%2F7%23x" },
        OfflineCase { "unicode_and_unreserved", "\u00e9*-._~", "tamsy://localhost/?offline=1&return_to=%C3%A9*-._%7E" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopOfflineShellUrl, ReturnAddressReadsBack)
{
    // The input already holds "&" and "%31", which must survive a round trip. Decoding the query
    // yields exactly two pairs, offline then return_to, and the second equals the input byte for
    // byte instead of being split at "&" or decoded to "1".
    auto address = desktop_offline_shell_url("/dashboard?a=b c&d=%31");
    ASSERT_TRUE(address);
    auto pairs = tamsy::url::parse_form_urlencoded(address->query().value_or(""));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>("return_to", "/dashboard?a=b c&d=%31")));
}

// One row for dashboard_url_for_origin; requested may be absent.
struct DashboardCase {
    const char* name;
    std::optional<std::string_view> requested;
    const char* expected;
};

class DashboardUrlForOrigin : public testing::TestWithParam<DashboardCase> { };

// Every row resolves against the same release origin. Each expected result is therefore either
// that origin's default dashboard or the request re-based onto it.
TEST_P(DashboardUrlForOrigin, TurnsTheRequestIntoASafeDashboardAddress)
{
    const Url origin = parse("https://tamsycorvel.com");
    EXPECT_EQ(dashboard_url_for_origin(GetParam().requested, origin).href(), GetParam().expected);
}

// The fallback for any request that is absent, blank, off-origin, or outside /dashboard once dot
// segments are resolved.
constexpr const char* default_dashboard = "https://tamsycorvel.com/dashboard?desktop=1";

// Surrounding blanks are trimmed first. "//evil.example" is scheme-relative and lands on another
// host, so it falls back, and "dashboard" with no leading slash falls back too. desktop=1 is
// appended unless a pair decoding to desktop=1 exists, so "%31" is left as written, while
// desktop=0 or desktop=2 keeps its pair and gains another. The flag goes before the fragment, a
// bare "?" just receives it, ":443" is dropped and userinfo is kept.
INSTANTIATE_TEST_SUITE_P(Cases, DashboardUrlForOrigin,
    testing::Values(DashboardCase { "nothing", std::nullopt, default_dashboard },
        DashboardCase { "blanks_only", " \t\u00A0 ", default_dashboard },
        DashboardCase { "already_desktop_with_blanks", " /dashboard/decks?desktop=1\t",
            "https://tamsycorvel.com/dashboard/decks?desktop=1" },
        DashboardCase { "desktop_0", "/dashboard?desktop=0", "https://tamsycorvel.com/dashboard?desktop=0&desktop=1" },
        DashboardCase { "desktop_percent_31", "/dashboard?desktop=%31", "https://tamsycorvel.com/dashboard?desktop=%31" },
        DashboardCase { "fragment", "/dashboard#top", "https://tamsycorvel.com/dashboard?desktop=1#top" },
        DashboardCase { "empty_query", "/dashboard?", "https://tamsycorvel.com/dashboard?desktop=1" },
        DashboardCase { "other_host_scheme_relative", "//evil.example/dashboard", default_dashboard },
        DashboardCase { "not_absolute", "dashboard", default_dashboard },
        DashboardCase { "settings", "/settings", default_dashboard },
        DashboardCase { "absolute_with_port_443", "https://tamsycorvel.com:443/dashboard/x?y=1",
            "https://tamsycorvel.com/dashboard/x?y=1&desktop=1" },
        DashboardCase { "absolute_other_origin", "https://example.com/dashboard", default_dashboard },
        DashboardCase { "dot_segments_leave_dashboard", "/dashboard/../settings", default_dashboard },
        DashboardCase { "keeps_user_info_and_pairs", "https://u@tamsycorvel.com/dashboard?a=1&desktop=2#f",
            "https://u@tamsycorvel.com/dashboard?a=1&desktop=2&desktop=1#f" }),
    [](const auto& info) { return std::string(info.param.name); });

// The default keeps userinfo, host and a non-default port from the origin. Path, query and
// fragment are replaced by /dashboard?desktop=1.
TEST(DefaultDashboardUrlForOrigin, KeepsUserInfoHostAndPortAndDropsTheRest)
{
    EXPECT_EQ(default_dashboard_url_for_origin(parse("https://u:p@tamsycorvel.com:8443/x?y#z")).href(),
        "https://u:p@tamsycorvel.com:8443/dashboard?desktop=1");
}

} // namespace
