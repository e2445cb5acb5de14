// The connectivity monitor with its real pause while no thread can be
// created for it: each pause fails at once, and the monitor's cycle goes on
// instead of ending the process or stopping.

#include "src/lib/connectivity.h"
#include "src/lib/url_model.h"

#include "platform/runtime/runtime.h"
#include "tests/support/thread_creation_failure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tamsy_corvel_desktop_lib {
namespace {

using tamsy::url::Url;

// Only a guard against a hang; two real pauses would take ten seconds.
constexpr auto give_up_after = std::chrono::seconds(60);

// A window handle of the shape the shell hands over, showing a dashboard.
struct DashboardWindow {
    tamsy::Result<Url, std::string> url() const
    {
        auto parsed = Url::parse(app_base_url() + "/dashboard");
        if (!parsed)
            return tamsy::unexpected(std::string("unreadable"));
        return std::move(parsed).value();
    }
    tamsy::Result<tamsy::Ok, std::string> navigate(const Url&) const { return tamsy::Ok {}; }
};

// First in this program: it needs a blocking pool without any thread yet.
TEST(MonitorWithoutNewThreads, AnAddressThatCannotBeReadIsNone)
{
    ASSERT_GT(tamsy::runtime::worker_count(), 0u);
    MonitorWindow window = monitor_window_of(DashboardWindow {});
    tamsy::test::RefuseNewThreads refuse;
    auto answer = std::make_shared<std::promise<std::optional<Url>>>();
    window.read_url([answer](std::optional<Url> address) { answer->set_value(std::move(address)); });
    auto future = answer->get_future();
    ASSERT_EQ(future.wait_for(give_up_after), std::future_status::ready) << "the monitor would wait for ever";
    EXPECT_FALSE(future.get().has_value());
}

TEST(MonitorWithoutNewThreads, AFailedPauseIsIgnoredAndTheCycleGoesOn)
{
    // The workers start with the runtime, before threads are refused.
    ASSERT_GT(tamsy::runtime::worker_count(), 0u);

    // Shared with the monitor, which outlives the test.
    struct Recorded {
        std::mutex mutex;
        std::condition_variable navigated;
        std::vector<std::string> navigations;
    };
    auto recorded = std::make_shared<Recorded>();
    const std::string dashboard = app_base_url() + "/dashboard/decks/7";
    MonitorWindow window;
    window.read_url = [dashboard](std::function<void(std::optional<Url>)> done) {
        done(std::optional<Url>(Url::parse(dashboard).value()));
    };
    window.navigate = [recorded](Url address) {
        std::lock_guard lock(recorded->mutex);
        recorded->navigations.emplace_back(address.href());
        recorded->navigated.notify_all();
    };
    // The real pause; a probe that fails at once, so that only the pauses
    // stand between the start and the second failed probe.
    MonitorDependencies dependencies = real_monitor_dependencies(std::move(window));
    dependencies.probe = [](std::function<void(bool)> done) {
        tamsy::runtime::spawn([done = std::move(done)] { done(false); });
    };
    auto flag = std::make_shared<std::atomic<bool>>(true);

    tamsy::test::RefuseNewThreads refuse;
    // On a worker, as the setup hook starts it.
    tamsy::runtime::spawn([dependencies = std::move(dependencies), flag]() mutable {
        run_connectivity_monitor(std::move(dependencies), flag);
    });
    std::unique_lock lock(recorded->mutex);
    ASSERT_TRUE(recorded->navigated.wait_for(lock, give_up_after, [&] { return !recorded->navigations.empty(); }));
    EXPECT_EQ(recorded->navigations[0], desktop_offline_shell_url(dashboard).value().href());
    EXPECT_FALSE(flag->load());
    EXPECT_GE(refuse.refused(), 2);
}

} // namespace
} // namespace tamsy_corvel_desktop_lib
