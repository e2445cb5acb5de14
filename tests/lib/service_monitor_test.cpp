/*
 * Drives run_connectivity_monitor one step at a time through injected dependencies. MonitorHarness
 * puts each pause and probe callback in a queue, and a test resumes the loop by calling them, so
 * no timer or network is used. The window read and the offline-address builder read the harness's
 * public fields and count their calls. Together the tests fix the cycle's rules: probe only while
 * the shared flag is set, send the window offline after the second failure in a row, pass the
 * current address as return_to only for a dashboard page on the service origin, and keep or reset
 * the failure count in each case.
 */
#include "src/lib/connectivity.h"
#include "src/lib/url_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamsy_corvel_desktop_lib {
namespace {

using tamsy::url::Url;

// The monitor's loop on one thread: pauses and probes wait in queues until
// the test ends them, the window's address is whatever the test set.
class MonitorHarness {
public:
    // The constructor starts the monitor directly. It returns once the monitor has queued its
    // first pause, because the injected pause only stores the callback.
    MonitorHarness()
    {
        MonitorDependencies dependencies;
        dependencies.pause = [this](std::function<void()> done) { m_pauses.push_back(std::move(done)); };
        dependencies.probe = [this](std::function<void(bool)> done) { m_probes.push_back(std::move(done)); };
        // Answers synchronously: done runs before read_url returns, with nullopt when current is
        // unset or does not parse. m_reads lets tests check that the window is read only when the
        // monitor is about to navigate.
        dependencies.window.read_url = [this](std::function<void(std::optional<Url>)> done) {
            ++m_reads;
            std::optional<Url> address;
            if (current) {
                if (auto parsed = Url::parse(*current))
                    address = std::move(parsed).value();
            }
            done(std::move(address));
        };
        dependencies.window.navigate = [this](Url address) { navigations.push_back(std::string(address.href())); };
        // Returns nullopt while offline_url_available is false, which exercises the path where no
        // offline address can be built. Otherwise it defers to desktop_offline_shell_url.
        // offline_builds counts every call, whether or not it succeeds.
        dependencies.offline_url = [this](std::optional<std::string_view> return_to) -> std::optional<Url> {
            ++offline_builds;
            if (!offline_url_available)
                return std::nullopt;
            auto address = desktop_offline_shell_url(return_to);
            if (!address)
                return std::nullopt;
            return std::move(address).value();
        };
        run_connectivity_monitor(std::move(dependencies), flag);
    }

    // Ends the pending pause; returns whether the cycle then probed.
    bool end_pause()
    {
        // Between steps the loop should wait in exactly one pause; a probe already pending would
        // mean the cycle had run ahead.
        EXPECT_EQ(m_pauses.size(), 1u);
        EXPECT_TRUE(m_probes.empty());
        auto done = std::move(m_pauses.front());
        m_pauses.pop_front();
        // done() runs the next step synchronously. With the flag set it queues a probe; with it
        // clear it queues the next pause.
        done();
        return !m_probes.empty();
    }

    void answer_probe(bool reachable)
    {
        // An ASSERT failure here returns from this helper only, and the calling test goes on.
        ASSERT_EQ(m_probes.size(), 1u);
        auto done = std::move(m_probes.front());
        m_probes.pop_front();
        done(reachable);
        // Whatever happened, the loop is back in its pause.
        EXPECT_EQ(m_pauses.size(), 1u);
    }

    // One whole cycle with the flag set.
    void cycle(bool reachable)
    {
        // Needs the flag set; with it clear no probe is queued and this assertion fails.
        ASSERT_TRUE(end_pause());
        answer_probe(reachable);
    }

    // Starts clear, so a harness probes nothing until a test stores true.
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::string> current;
    std::vector<std::string> navigations;
    bool offline_url_available { true };
    int offline_builds { 0 };
    int reads() const { return m_reads; }

private:
    std::deque<std::function<void()>> m_pauses;
    std::deque<std::function<void(bool)>> m_probes;
    int m_reads { 0 };
};

const std::string service_origin = app_base_url();
// Expected navigation for any page that is not a dashboard: the offline shell without a return_to.
const std::string offline_plain = "tamsy://localhost/?offline=1";

// Expected navigation for a dashboard. value() assumes desktop_offline_shell_url accepts the
// address.
std::string offline_returning_to(std::string_view address)
{
    return std::string(desktop_offline_shell_url(address).value().href());
}

TEST(ConnectivityMonitor, StartsInItsPauseWithoutProbing)
{
    MonitorHarness monitor;
    monitor.flag->store(true);
    EXPECT_TRUE(monitor.end_pause());
}

TEST(ConnectivityMonitor, NeverProbesWhileTheFlagIsClear)
{
    MonitorHarness monitor;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(monitor.end_pause());
    EXPECT_TRUE(monitor.navigations.empty());
    EXPECT_TRUE(monitor.flag->load() == false);
}

TEST(ConnectivityMonitor, TwoFailuresSendADashboardToOfflineWithTheWholeAddress)
{
    MonitorHarness monitor;
    // Sets a dashboard address with a query holding an escape and a fragment.
    monitor.current = service_origin + "/dashboard/decks/7?desktop=1&x=a%20b#slide-3";
    monitor.flag->store(true);
    monitor.cycle(false);
    EXPECT_TRUE(monitor.navigations.empty());
    // The first failure only counts: the window is neither read nor navigated.
    EXPECT_EQ(monitor.reads(), 0);
    monitor.cycle(false);
    ASSERT_EQ(monitor.navigations.size(), 1u);
    EXPECT_EQ(monitor.navigations[0], offline_returning_to(*monitor.current));
    EXPECT_NE(monitor.navigations[0].find("return_to=" + std::string("https%3A%2F%2F")), std::string::npos);
    EXPECT_NE(monitor.navigations[0].find("%23slide-3"), std::string::npos);
    EXPECT_FALSE(monitor.flag->load());
}

struct ReturnCase {
    const char* name;
    std::optional<std::string> current; // relative to the service origin when it starts with "/"
    bool returns;
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

// "/dashboard" and paths below "/dashboard/" return. "/dashboards" shows that the match is on a
// whole path segment, not a prefix. The same path on another origin, a local page, and an unset
// address all get the plain offline address.
const ReturnCase return_cases[] = {
    { "dashboard_root", "/dashboard", true },
    { "dashboard_below", "/dashboard/", true },
    { "other_service_page", "/settings/profile", false },
    { "dashboards_lookalike", "/dashboards", false },
    { "foreign_dashboard", "https://other.example/dashboard", false },
    { "local_page", "tamsy://localhost/", false },
    { "unreadable_address", std::nullopt, false },
};

class MonitorReturnAddress : public testing::TestWithParam<ReturnCase> { };

TEST_P(MonitorReturnAddress, IsTheCurrentAddressOnlyForADashboard)
{
    const auto& c = GetParam();
    MonitorHarness monitor;
    if (c.current)
        monitor.current = c.current->starts_with("/") ? service_origin + *c.current : *c.current;
    monitor.flag->store(true);
    monitor.cycle(false);
    monitor.cycle(false);
    ASSERT_EQ(monitor.navigations.size(), 1u);
    EXPECT_EQ(monitor.navigations[0], c.returns ? offline_returning_to(*monitor.current) : offline_plain);
}

INSTANTIATE_TEST_SUITE_P(Service, MonitorReturnAddress, testing::ValuesIn(return_cases),
    [](const auto& info) { return std::string(info.param.name); });

// Failure, success, failure: the success resets the count, so the third cycle is again a first
// failure and only the fourth navigates.
TEST(ConnectivityMonitor, SuccessResetsTheCount)
{
    MonitorHarness monitor;
    monitor.flag->store(true);
    monitor.cycle(false);
    monitor.cycle(true);
    monitor.cycle(false);
    EXPECT_TRUE(monitor.navigations.empty());
    monitor.cycle(false);
    EXPECT_EQ(monitor.navigations.size(), 1u);
}

// With the flag clear the probe is skipped but the count of one is kept. The single failure after
// the flag returns is therefore the second and navigates; with current unset, the address is the
// plain offline one.
TEST(ConnectivityMonitor, ClearFlagKeepsTheCount)
{
    MonitorHarness monitor;
    monitor.flag->store(true);
    monitor.cycle(false);
    monitor.flag->store(false); // a local page shows
    EXPECT_FALSE(monitor.end_pause());
    EXPECT_FALSE(monitor.end_pause());
    monitor.flag->store(true); // back on the service
    monitor.cycle(false);
    EXPECT_EQ(monitor.navigations, std::vector<std::string> { offline_plain });
}

// After it navigates, the monitor clears the flag itself, so the next pause does not probe. The
// count is back at zero, so two more failures are needed before the second navigation.
TEST(ConnectivityMonitor, AfterGoingOfflineTheCountAndFlagStartOver)
{
    MonitorHarness monitor;
    monitor.flag->store(true);
    monitor.cycle(false);
    monitor.cycle(false);
    ASSERT_EQ(monitor.navigations.size(), 1u);
    EXPECT_FALSE(monitor.end_pause()); // flag cleared: no probe
    monitor.flag->store(true);
    monitor.cycle(false); // count restarted at 0
    EXPECT_EQ(monitor.navigations.size(), 1u);
    monitor.cycle(false);
    EXPECT_EQ(monitor.navigations.size(), 2u);
}

// The navigation follows from the probe's answer; clearing the flag after the probe has started
// does not cancel it.
TEST(ConnectivityMonitor, FlagClearedDuringTheProbeDoesNotStopTheNavigation)
{
    MonitorHarness monitor;
    monitor.flag->store(true);
    monitor.cycle(false);
    ASSERT_TRUE(monitor.end_pause());
    monitor.flag->store(false);
    monitor.answer_probe(false);
    EXPECT_EQ(monitor.navigations.size(), 1u);
}

// When no offline address can be built, the monitor neither navigates nor clears the flag, and the
// count stays at two or more. The first build happens at the second failure, and every later
// failure builds again (1 becomes 2). After a success, one failure does not build (still 2); the
// failure after that succeeds once building works.
TEST(ConnectivityMonitor, WithoutAnOfflineAddressTheCountAndFlagStay)
{
    MonitorHarness monitor;
    monitor.offline_url_available = false;
    monitor.flag->store(true);
    monitor.cycle(false);
    monitor.cycle(false);
    EXPECT_EQ(monitor.offline_builds, 1);
    EXPECT_TRUE(monitor.navigations.empty());
    EXPECT_TRUE(monitor.flag->load());
    // The next failure tries again at once; a success resets the count.
    monitor.cycle(false);
    EXPECT_EQ(monitor.offline_builds, 2);
    monitor.cycle(true);
    monitor.cycle(false);
    EXPECT_EQ(monitor.offline_builds, 2);
    monitor.offline_url_available = true;
    monitor.cycle(false);
    EXPECT_EQ(monitor.navigations.size(), 1u);
}

TEST(ConnectivityMonitor, CountSaturatesInsteadOfWrapping)
{
    // Wrapping at 256 would let one failure in 256 pass without a try.
    MonitorHarness monitor;
    monitor.offline_url_available = false;
    monitor.flag->store(true);
    for (int i = 0; i < 600; ++i)
        monitor.cycle(false);
    // The first build comes at the second failure and one follows each failure after it, so 600
    // failures give 599 builds.
    EXPECT_EQ(monitor.offline_builds, 599);
}

} // namespace
} // namespace tamsy_corvel_desktop_lib
