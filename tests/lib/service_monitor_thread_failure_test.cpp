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
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tamsy_corvel_desktop_lib {
namespace {

using tamsy::url::Url;

// Only a guard against a hang; two real pauses would take ten seconds.
constexpr auto give_up_after = std::chrono::seconds(60);

// What the read saw, shared with the threads that outlive a test that gave up.
struct ReadRecord {
    std::thread::id read_on;
    std::optional<std::thread::id> answered_on;
    std::optional<Url> address;
};

// A window handle of the shape the shell hands over, showing `address`,
// which it cannot read when it is no URL.
struct ShownWindow {
    std::string address;
    std::shared_ptr<ReadRecord> record;

    tamsy::Result<Url, std::string> url() const
    {
        record->read_on = std::this_thread::get_id();
        auto parsed = Url::parse(address);
        if (!parsed)
            return tamsy::unexpected(std::string("unreadable"));
        return std::move(parsed).value();
    }
    tamsy::Result<tamsy::Ok, std::string> navigate(const Url&) const { return tamsy::Ok {}; }
};

// Reads the window's address as the monitor does, from a worker, while this
// thread plays the UI thread by running the default main context. Neither
// the read on the UI thread nor the monitor's going on from a worker needs a
// new thread.
void expect_read_without_new_threads(const std::string& address, bool readable)
{
    ASSERT_GT(tamsy::runtime::worker_count(), 0u);
    auto record = std::make_shared<ReadRecord>();
    MonitorWindow window = monitor_window_of(ShownWindow { address, record });
    tamsy::test::RefuseNewThreads refuse;

    tamsy::runtime::spawn([record, read_url = window.read_url] {
        read_url([record](std::optional<Url> read) {
            auto answered_on = std::this_thread::get_id();
            tamsy::runtime::invoke_on_ui([record, answered_on, read = std::move(read)] {
                record->address = read;
                record->answered_on = answered_on;
            });
        });
    });
    bool gave_up = false;
    guint guard = g_timeout_add_seconds(unsigned(give_up_after.count()),
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &gave_up);
    while (!record->answered_on && !gave_up)
        g_main_context_iteration(nullptr, TRUE);
    ASSERT_FALSE(gave_up) << "the monitor would wait for ever";
    g_source_remove(guard);
    ASSERT_EQ(record->address.has_value(), readable);
    EXPECT_EQ(record->address ? std::string(record->address->href()) : std::string(), readable ? address : "");
    EXPECT_EQ(record->read_on, std::this_thread::get_id()) << "the address was not read on the UI thread";
    EXPECT_NE(*record->answered_on, std::this_thread::get_id()) << "the monitor went on on the UI thread";
    EXPECT_EQ(refuse.refused(), 0);
}

// These two first in this program: the monitor of the pause test below
// goes on trying to start threads after it.
TEST(MonitorWithoutNewThreads, TheAddressIsReadWithoutANewThread)
{
    expect_read_without_new_threads(app_base_url() + "/dashboard", true);
}

TEST(MonitorWithoutNewThreads, AnAddressThatCannotBeReadIsNone)
{
    expect_read_without_new_threads("no address", false);
}

// Needs a blocking pool without any thread yet: nothing before it starts one.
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
