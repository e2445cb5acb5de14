// Decisions of the navigation handler and the window commands, against the
// release service origin https://tamsycorvel.com.

#include "src/lib/navigation_decisions.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamsy_corvel_desktop_lib {
namespace {

using tamsy::url::Url;

// A text that fails to parse records a nonfatal failure but still returns about:blank, so the row
// goes on running and reports the failure instead of crashing on an empty result.
Url parse_or_fail(std::string_view text)
{
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? *parsed : *Url::parse("about:blank");
}

// What the access table admits for remote pages in the release build: the
// service origin and the development origin, over https, at their default
// port.
bool admitted_by_table(const Url& origin)
{
    // Stands in for the release access table: an origin passes only with https, no explicit
    // non-default port, and one of the two exact hosts, so subdomains fail.
    return origin.scheme() == "https" && !origin.port()
        && (origin.host() == "tamsycorvel.com" || origin.host() == "tamsycorvel.test");
}

// Shared name generator for every parameterised suite here; each row's name must be unique within
// its table.
template<typename Row>
std::string row_name(const testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

// The navigation handler's rules.

struct NavigationRow {
    const char* name;
    const char* target;
    NavigationVerdict verdict;
    PageActiveUpdate page_active;
};

// Short aliases that keep each navigation row on one line.
constexpr auto allow = NavigationVerdict::Allow;
constexpr auto redirect = NavigationVerdict::RedirectToSignIn;
constexpr auto set = PageActiveUpdate::Set;
constexpr auto clear = PageActiveUpdate::Clear;
constexpr auto keep = PageActiveUpdate::Keep;

constexpr std::array navigation_rows {
    NavigationRow { "SignedOut", "https://tamsycorvel.com/desktop/auth/logged-out", redirect, clear },
    NavigationRow { "SignedOutWithQuery", "https://tamsycorvel.com/desktop/auth/logged-out?reason=expired", redirect, clear },
    NavigationRow { "SignedOutWithFragment", "https://tamsycorvel.com/desktop/auth/logged-out#top", redirect, clear },
    NavigationRow { "SignedOutUpperCaseHostAndPort443", "HTTPS://TAMSYCORVEL.COM:443/desktop/auth/logged-out", redirect, clear },
    NavigationRow { "SignedOutTrailingSlashIsServicePage", "https://tamsycorvel.com/desktop/auth/logged-out/", allow, set },
    NavigationRow { "SignedOutOtherCaseIsServicePage", "https://tamsycorvel.com/desktop/auth/Logged-Out", allow, set },
    NavigationRow { "ServiceRoot", "https://tamsycorvel.com/", allow, set },
    NavigationRow { "Dashboard", "https://tamsycorvel.com/dashboard?desktop=1", allow, set },
    NavigationRow { "Callback", "https://tamsycorvel.com/desktop/auth/callback?code=abc", allow, set },
    NavigationRow { "Projection", "https://tamsycorvel.com/dashboard/projection?mode=extend", allow, set },
    NavigationRow { "ServiceOverHttp", "http://tamsycorvel.com/dashboard", allow, keep },
    NavigationRow { "SignedOutOverHttp", "http://tamsycorvel.com/desktop/auth/logged-out", allow, keep },
    NavigationRow { "SignedOutOnPort8443", "https://tamsycorvel.com:8443/desktop/auth/logged-out", allow, keep },
    NavigationRow { "ServiceSubdomain", "https://www.tamsycorvel.com/dashboard", allow, keep },
    NavigationRow { "DevelopmentOrigin", "https://tamsycorvel.test/dashboard", allow, keep },
    NavigationRow { "OtherSite", "https://example.com/desktop/auth/logged-out", allow, keep },
    NavigationRow { "AboutBlank", "about:blank", allow, keep },
    NavigationRow { "LocalStartPage", "tamsy://localhost/index.html", allow, clear },
    NavigationRow { "LocalSignIn", "tamsy://localhost/?desktop_logged_out=1", allow, clear },
    NavigationRow { "LocalOffline", "tamsy://localhost/?offline=1&return_to=%2Fdashboard", allow, clear },
    NavigationRow { "LocalWithPort", "tamsy://localhost:8080/", allow, keep },
    NavigationRow { "LocalSchemeOtherHost", "tamsy://example/", allow, keep },
};

class NavigationDecisionTest : public testing::TestWithParam<NavigationRow> { };

// `page_active` is what the flag does once the address shows.
TEST_P(NavigationDecisionTest, AtTheCommitDecidesByFirstMatchingRule)
{
    const auto& row = GetParam();
    // At the commit stage the page-active update is compared per row.
    EXPECT_EQ(decide_navigation(parse_or_fail(row.target), LoadStage::Commit),
        (NavigationDecision { row.verdict, row.page_active }));
}

// An answer may never show (204, a refused download, a load replaced by a
// later one): it is refused or let through by the same rules, and the flag
// stays with the page still showing.
TEST_P(NavigationDecisionTest, AtTheAnswerRefusesAsAtTheCommitAndKeepsTheFlag)
{
    const auto& row = GetParam();
    // The verdict is compared per row, but the update is always expected to be Keep at the answer
    // stage.
    EXPECT_EQ(decide_navigation(parse_or_fail(row.target), LoadStage::Answer),
        (NavigationDecision { row.verdict, keep }));
}

INSTANTIATE_TEST_SUITE_P(Targets, NavigationDecisionTest, testing::ValuesIn(navigation_rows), row_name<NavigationRow>);

// The hand-off trust test.

struct HandoffRow {
    const char* name;
    const char* input;
    // The address navigated to, or the message rejected with.
    const char* href;
    const char* message;
};

// A hand-off is trusted only on the https service host at the default port with the path exactly
// /desktop/auth/callback after dot segments are resolved. Its query and fragment are kept, and the
// output is normalised (lower-case scheme and host, 443 dropped). Parse failures report the
// parser's own message, and every other rejection reports untrusted_handoff_message. The path is
// compared as written, so a percent-encoded or capitalised segment fails.
constexpr std::array handoff_rows {
    HandoffRow { "CallbackWithQuery", "https://tamsycorvel.com/desktop/auth/callback?token=abc&next=%2Fdashboard",
        "https://tamsycorvel.com/desktop/auth/callback?token=abc&next=%2Fdashboard", nullptr },
    HandoffRow { "UpperCaseSchemeAndHost", "HTTPS://TAMSYCORVEL.COM/desktop/auth/callback?token=abc",
        "https://tamsycorvel.com/desktop/auth/callback?token=abc", nullptr },
    HandoffRow { "ExplicitPort443", "https://tamsycorvel.com:443/desktop/auth/callback?t=1",
        "https://tamsycorvel.com/desktop/auth/callback?t=1", nullptr },
    HandoffRow { "SingleDotSegment", "https://tamsycorvel.com/desktop/auth/./callback",
        "https://tamsycorvel.com/desktop/auth/callback", nullptr },
    HandoffRow { "DoubleDotSegment", "https://tamsycorvel.com/desktop/auth/x/../callback?t=2",
        "https://tamsycorvel.com/desktop/auth/callback?t=2", nullptr },
    HandoffRow { "FragmentKept", "https://tamsycorvel.com/desktop/auth/callback?t=1#done",
        "https://tamsycorvel.com/desktop/auth/callback?t=1#done", nullptr },
    HandoffRow { "RelativePath", "/desktop/auth/callback", nullptr, "relative URL without a base" },
    HandoffRow { "EmptyText", "", nullptr, "relative URL without a base" },
    HandoffRow { "BadPort", "https://tamsycorvel.com:99999/desktop/auth/callback", nullptr, "invalid port number" },
    HandoffRow { "PlainHttp", "http://tamsycorvel.com/desktop/auth/callback", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "Port8443", "https://tamsycorvel.com:8443/desktop/auth/callback", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "TrailingSlash", "https://tamsycorvel.com/desktop/auth/callback/", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "ExtraSegment", "https://tamsycorvel.com/desktop/auth/callback/more", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "PercentEncodedLastSegment", "https://tamsycorvel.com/desktop/auth/%63allback", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "PathCase", "https://tamsycorvel.com/desktop/auth/Callback", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "OtherHost", "https://example.com/desktop/auth/callback", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "LookAlikeHost", "https://tamsycorvel.com.example.com/desktop/auth/callback", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "ServiceRoot", "https://tamsycorvel.com/", nullptr, untrusted_handoff_message.data() },
    HandoffRow { "ScriptAddress", "javascript:location='https://tamsycorvel.com/desktop/auth/callback'", nullptr, untrusted_handoff_message.data() },
};

class HandoffTrustTest : public testing::TestWithParam<HandoffRow> { };

TEST_P(HandoffTrustTest, TrustsOnlyTheServiceCallback)
{
    const auto& row = GetParam();
    auto result = trusted_handoff_url(row.input);
    if (row.href) {
        // gtest evaluates a streamed failure message only when the assertion fails, so
        // result.error() is read only when there is no value.
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->href(), row.href);
    } else {
        // For the same reason, result->href() is reached only when a value was wrongly returned,
        // so the dereference is valid.
        ASSERT_FALSE(result.has_value()) << result->href();
        EXPECT_EQ(result.error(), row.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, HandoffTrustTest, testing::ValuesIn(handoff_rows), row_name<HandoffRow>);

// The open_dashboard target.

struct DashboardRow {
    const char* name;
    // Held as const char* so the rows stay plain literals; the test turns it into
    // optional<std::string> before calling.
    std::optional<const char*> return_to;
    const char* href;
};

// dashboard_target falls back to the plain dashboard address instead of failing. Blank-only input
// counts as none, and surrounding blanks are trimmed. The path must start with /dashboard on the
// service origin, and desktop=1 is appended after the query and before the fragment unless it is
// already there. Other origins, scheme-relative hosts, non-dashboard paths and paths without a
// leading slash all give the fallback.
const std::array dashboard_rows {
    DashboardRow { "NoReturnAddress", std::nullopt, "https://tamsycorvel.com/dashboard?desktop=1" },
    DashboardRow { "Blanks", "  \t ", "https://tamsycorvel.com/dashboard?desktop=1" },
    DashboardRow { "PathBelowDashboard", "/dashboard/decks/7", "https://tamsycorvel.com/dashboard/decks/7?desktop=1" },
    DashboardRow { "KeepsDesktopPair", " /dashboard/decks?desktop=1 ", "https://tamsycorvel.com/dashboard/decks?desktop=1" },
    DashboardRow { "AppendsAfterQueryBeforeFragment", "/dashboard?tab=2#top", "https://tamsycorvel.com/dashboard?tab=2&desktop=1#top" },
    DashboardRow { "AbsoluteWithPort443", "https://tamsycorvel.com:443/dashboard?x=1", "https://tamsycorvel.com/dashboard?x=1&desktop=1" },
    DashboardRow { "OtherOrigin", "https://example.com/dashboard", "https://tamsycorvel.com/dashboard?desktop=1" },
    DashboardRow { "SchemeRelativeOtherHost", "//example.com/dashboard", "https://tamsycorvel.com/dashboard?desktop=1" },
    DashboardRow { "NotADashboardPath", "/settings", "https://tamsycorvel.com/dashboard?desktop=1" },
    DashboardRow { "NoLeadingSlash", "dashboard", "https://tamsycorvel.com/dashboard?desktop=1" },
};

class DashboardTargetTest : public testing::TestWithParam<DashboardRow> { };

TEST_P(DashboardTargetTest, IsASafeDashboardAddressOfTheServiceOrigin)
{
    const auto& row = GetParam();
    std::optional<std::string> return_to;
    if (row.return_to)
        return_to = *row.return_to;
    auto result = dashboard_target(return_to);
    // Every row must succeed: no return address makes dashboard_target fail, it only falls back.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->href(), row.href);
}

INSTANTIATE_TEST_SUITE_P(ReturnAddresses, DashboardTargetTest, testing::ValuesIn(dashboard_rows), row_name<DashboardRow>);

// The projection address, from the invoking page's address and the request.

struct ProjectionRow {
    const char* name;
    // The invoking window's address; nullopt when it cannot be read.
    std::optional<const char*> current;
    // The address the page asked for, either a path or an absolute address.
    const char* requested;
    const char* href;
};

// The invoking page used by most rows; its query and fragment never reach the result, which is
// built from the page's origin alone.
constexpr const char* service_dashboard = "https://tamsycorvel.com/dashboard/decks/12?desktop=1#slide";
// Each fallback is /dashboard/projection?mode=extend&desktop=1 on the base origin, with the
// service and development bases differing only in host.
constexpr const char* service_fallback = "https://tamsycorvel.com/dashboard/projection?mode=extend&desktop=1";
constexpr const char* dev_fallback = "https://tamsycorvel.test/dashboard/projection?mode=extend&desktop=1";

// The requested address must be exactly /dashboard/projection on the base origin, or the fallback
// is used. Every pair named exactly "mode" is dropped (case-sensitive, so Mode stays), the rest
// are re-encoded in form style ("a%20b" becomes "a+b", a bare "flag" becomes "flag="), then
// desktop=1 and mode=extend are appended and the fragment is kept. The base is the page's origin
// when projection_page_origin yields one, else the service origin. So a development dashboard
// asking for the service host gets the development fallback.
const std::array projection_rows {
    ProjectionRow { "ModePairReplaced", service_dashboard, "/dashboard/projection?deck=12&mode=mirror",
        "https://tamsycorvel.com/dashboard/projection?deck=12&desktop=1&mode=extend" },
    ProjectionRow { "TwoModePairsDropped", service_dashboard, "/dashboard/projection?mode=a&deck=1&mode=b",
        "https://tamsycorvel.com/dashboard/projection?deck=1&desktop=1&mode=extend" },
    ProjectionRow { "FragmentKept", service_dashboard, "/dashboard/projection?deck=1#slide-3",
        "https://tamsycorvel.com/dashboard/projection?deck=1&desktop=1&mode=extend#slide-3" },
    ProjectionRow { "CapitalModeKept", service_dashboard, "/dashboard/projection?Mode=mirror",
        "https://tamsycorvel.com/dashboard/projection?Mode=mirror&desktop=1&mode=extend" },
    ProjectionRow { "PairsEncodedAgain", service_dashboard, "/dashboard/projection?title=a%20b&flag",
        "https://tamsycorvel.com/dashboard/projection?title=a+b&flag=&desktop=1&mode=extend" },
    ProjectionRow { "BarePath", service_dashboard, "/dashboard/projection",
        "https://tamsycorvel.com/dashboard/projection?desktop=1&mode=extend" },
    ProjectionRow { "AbsoluteSameOrigin", service_dashboard, "https://tamsycorvel.com/dashboard/projection?deck=4",
        "https://tamsycorvel.com/dashboard/projection?deck=4&desktop=1&mode=extend" },
    ProjectionRow { "DashboardIsFallback", service_dashboard, "/dashboard", service_fallback },
    ProjectionRow { "ProjectionWithSlashIsFallback", service_dashboard, "/dashboard/projection/", service_fallback },
    ProjectionRow { "OtherOriginIsFallback", service_dashboard, "https://example.com/dashboard/projection", service_fallback },
    ProjectionRow { "EmptyIsFallback", service_dashboard, "", service_fallback },
    ProjectionRow { "FromLocalSignInPage", "tamsy://localhost/?desktop_logged_out=1", "/dashboard/projection?deck=3",
        "https://tamsycorvel.com/dashboard/projection?deck=3&desktop=1&mode=extend" },
    ProjectionRow { "AddressUnreadable", std::nullopt, "/dashboard/projection?deck=3",
        "https://tamsycorvel.com/dashboard/projection?deck=3&desktop=1&mode=extend" },
    ProjectionRow { "FromForeignDashboard", "https://example.com/dashboard", "/dashboard/projection?deck=3",
        "https://tamsycorvel.com/dashboard/projection?deck=3&desktop=1&mode=extend" },
    ProjectionRow { "ServicePageOutsideDashboard", "https://tamsycorvel.com/settings", "", service_fallback },
    ProjectionRow { "FromDevelopmentDashboard", "https://tamsycorvel.test/dashboard?desktop=1", "/dashboard/projection?deck=2",
        "https://tamsycorvel.test/dashboard/projection?deck=2&desktop=1&mode=extend" },
    ProjectionRow { "DevelopmentDashboardAsksForService", "https://tamsycorvel.test/dashboard",
        "https://tamsycorvel.com/dashboard/projection", dev_fallback },
    ProjectionRow { "DevelopmentFallback", "https://tamsycorvel.test/dashboard/", "/settings", dev_fallback },
};

class ProjectionTargetTest : public testing::TestWithParam<ProjectionRow> { };

TEST_P(ProjectionTargetTest, BuildsTheProjectionAddress)
{
    const auto& row = GetParam();
    std::optional<Url> current;
    if (row.current)
        current = parse_or_fail(*row.current);
    auto result = projection_target(row.requested, projection_page_origin(current, admitted_by_table));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->href(), row.href);
}

INSTANTIATE_TEST_SUITE_P(Requests, ProjectionTargetTest, testing::ValuesIn(projection_rows), row_name<ProjectionRow>);

struct PageOriginRow {
    const char* name;
    const char* current;
    std::optional<const char*> origin;
};

// A page yields an origin only when the table admits it and its path is /dashboard or lies below
// /dashboard/; "/dashboards" and the root do not. The result keeps scheme, user info and host,
// sets the path to "/" and drops the query and fragment.
const std::array page_origin_rows {
    PageOriginRow { "Dashboard", "https://tamsycorvel.com/dashboard", "https://tamsycorvel.com/" },
    PageOriginRow { "BelowDashboardQueryAndFragmentGone", "https://tamsycorvel.com/dashboard/decks/7?desktop=1#top", "https://tamsycorvel.com/" },
    PageOriginRow { "UserInfoKept", "https://u:p@tamsycorvel.com/dashboard/", "https://u:p@tamsycorvel.com/" },
    PageOriginRow { "PortOutsideTheTable", "https://tamsycorvel.com:8443/dashboard", std::nullopt },
    PageOriginRow { "DevelopmentOrigin", "https://tamsycorvel.test/dashboard/x", "https://tamsycorvel.test/" },
    PageOriginRow { "ForeignOriginDoesNotCount", "https://example.com/dashboard/x", std::nullopt },
    PageOriginRow { "ServiceHostOverHttpDoesNotCount", "http://tamsycorvel.com/dashboard", std::nullopt },
    PageOriginRow { "Dashboards", "https://tamsycorvel.com/dashboards", std::nullopt },
    PageOriginRow { "Root", "https://tamsycorvel.com/", std::nullopt },
    PageOriginRow { "LocalPage", "tamsy://localhost/index.html", std::nullopt },
};

class ProjectionPageOriginTest : public testing::TestWithParam<PageOriginRow> { };

TEST_P(ProjectionPageOriginTest, IsTheDashboardPagesOrigin)
{
    const auto& row = GetParam();
    auto origin = projection_page_origin(parse_or_fail(row.current), admitted_by_table);
    // Presence is checked first so that *row.origin is read only when an origin is expected.
    ASSERT_EQ(origin.has_value(), row.origin.has_value());
    if (origin) {
        EXPECT_EQ(origin->href(), *row.origin);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ProjectionPageOriginTest, testing::ValuesIn(page_origin_rows), row_name<PageOriginRow>);

// The monitor a new projection window covers.

struct MonitorRow {
    const char* name;
    // Position of the monitor the invoking window is on, or nullopt when unknown; target is an
    // index into monitors.
    std::optional<MonitorPosition> current;
    std::vector<MonitorArea> monitors;
    std::optional<std::size_t> target;
};

// As the geometry rows show, the first two values are the physical position, the next two the
// physical size and the last the scale factor.
const MonitorArea left { 0, 0, 1920, 1080, 1 };
const MonitorArea right { 1920, 0, 2560, 1440, 2 };

// Rows pick the first monitor whose position differs from the current one, ignoring size, and fall
// back to index 0 when none differs or the current position is unknown. An empty list gives
// nullopt. For example, with the current position at (0,0), left matches and the monitor at
// (0,1080) differs, giving index 1.
const std::array monitor_rows {
    MonitorRow { "OneMonitor", MonitorPosition { 0, 0 }, { left }, 0 },
    MonitorRow { "TwoOnTheFirst", MonitorPosition { 0, 0 }, { left, right }, 1 },
    MonitorRow { "TwoOnTheSecond", MonitorPosition { 1920, 0 }, { left, right }, 0 },
    MonitorRow { "ThreeFirstThatDiffers", MonitorPosition { 1920, 0 }, { left, right, MonitorArea { 4480, 0, 1920, 1080, 1 } }, 0 },
    MonitorRow { "DiffersInYOnly", MonitorPosition { 0, 0 }, { left, MonitorArea { 0, 1080, 1920, 1080, 1 } }, 1 },
    MonitorRow { "NegativePosition", MonitorPosition { 0, 0 }, { left, MonitorArea { -1920, 0, 1920, 1080, 1 } }, 1 },
    MonitorRow { "SamePositionOtherSizeIsSame", MonitorPosition { 0, 0 }, { left, MonitorArea { 0, 0, 1280, 720, 1 } }, 0 },
    MonitorRow { "NoCurrentMonitor", std::nullopt, { right, left }, 0 },
    MonitorRow { "CurrentNotInList", MonitorPosition { 500, 500 }, { left, right }, 0 },
    MonitorRow { "NoMonitors", MonitorPosition { 0, 0 }, {}, std::nullopt },
    MonitorRow { "NoMonitorsNoCurrent", std::nullopt, {}, std::nullopt },
};

class TargetMonitorTest : public testing::TestWithParam<MonitorRow> { };

TEST_P(TargetMonitorTest, PrefersAnotherMonitor)
{
    const auto& row = GetParam();
    EXPECT_EQ(choose_target_monitor(row.current, row.monitors), row.target);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TargetMonitorTest, testing::ValuesIn(monitor_rows), row_name<MonitorRow>);

struct GeometryRow {
    const char* name;
    std::optional<MonitorArea> target;
    ProjectionGeometry geometry;
};

// Position and size are divided by the scale and kept as fractions. For example, right is (1920,0)
// at 2560x1440 with scale 2, giving (960,0) and 1280x720, and scale 1.25 turns 2400 into 1920. No
// monitor gives no position and a 1280x720 size. The extremes row shows that position is read as
// signed and size as unsigned 32-bit values.
const std::array geometry_rows {
    GeometryRow { "NoMonitor", std::nullopt, { std::nullopt, { 1280, 720 } } },
    GeometryRow { "ScaleOne", left, { LogicalPosition { 0, 0 }, { 1920, 1080 } } },
    GeometryRow { "ScaleTwo", right, { LogicalPosition { 960, 0 }, { 1280, 720 } } },
    GeometryRow { "NegativeX", MonitorArea { -1920, -200, 1920, 1080, 1 }, { LogicalPosition { -1920, -200 }, { 1920, 1080 } } },
    GeometryRow { "FractionKept", MonitorArea { 1, 3, 3, 5, 2 }, { LogicalPosition { 0.5, 1.5 }, { 1.5, 2.5 } } },
    GeometryRow { "FractionalScale", MonitorArea { 2400, 0, 3000, 1500, 1.25 }, { LogicalPosition { 1920, 0 }, { 2400, 1200 } } },
    GeometryRow { "ExtremesReadSignedAndUnsigned", MonitorArea { INT32_MIN, INT32_MAX, UINT32_MAX, UINT32_MAX, 1 },
        { LogicalPosition { -2147483648.0, 2147483647.0 }, { 4294967295.0, 4294967295.0 } } },
};

class ProjectionGeometryTest : public testing::TestWithParam<GeometryRow> { };

TEST_P(ProjectionGeometryTest, CoversTheMonitorInLogicalPixels)
{
    const auto& row = GetParam();
    EXPECT_EQ(projection_geometry(row.target), row.geometry);
}

INSTANTIATE_TEST_SUITE_P(Monitors, ProjectionGeometryTest, testing::ValuesIn(geometry_rows), row_name<GeometryRow>);

} // namespace
} // namespace tamsy_corvel_desktop_lib
