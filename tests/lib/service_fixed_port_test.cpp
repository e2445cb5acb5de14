// The commands as the program calls them: against the compiled-in service
// origin, which in the test build is the loopback port fixed at configure
// time. ctest runs these one at a time with the other users of that port.

#include "src/lib/account_commands.h"
#include "src/lib/connectivity.h"
#include "src/lib/url_model.h"

#include "platform/http/http_client.h"
#include "tests/support/fake_service.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>

namespace tamsy_corvel_desktop_lib {
namespace {

using namespace std::chrono_literals;
using tamsy::url::Url;

// Upper bound for every wait in this file, so a service or monitor that never answers fails the
// test instead of hanging it; the monitor test also turns it into a glib timeout in whole seconds.
constexpr auto give_up_after = 120s;

class FixedPortService : public testing::Test {
protected:
    // Runs once before the suite: the HTTP layer is initialised before any request is made, then
    // one fake service takes the configured port and trust_in_environment is called on it. This is
    // how the commands, which only know their compiled-in origin, reach the fake.
    static void SetUpTestSuite()
    {
        tamsy::http::global_init();
        s_service = new tamsy::test::FakeService({ .port = TAMSY_TEST_SERVICE_PORT });
        s_service->trust_in_environment();
    }
    // Deleting the service frees the fixed port for the other programs that ctest runs against it,
    // and the pointer is left null rather than dangling.
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }
    // Each test starts from a reset service, so what it checks, such as the request log, comes
    // from that test alone.
    void SetUp() override { s_service->reset(); }

    // One service is shared by all tests of the suite and is owned between SetUpTestSuite and
    // TearDownTestSuite.
    static tamsy::test::FakeService* s_service;
};

tamsy::test::FakeService* FixedPortService::s_service = nullptr;

// All three commands are started before any result is awaited, so they may run at the same time.
// Each callback fulfils only its own promise, and each wait is bounded by give_up_after.
TEST_F(FixedPortService, CommandsUseTheServiceOriginAndTheirTimeouts)
{
    EXPECT_EQ(account_endpoint().base_url, TAMSY_TEST_SERVICE_ORIGIN);
    EXPECT_EQ(account_endpoint().timeout, 20s);
    EXPECT_EQ(probe_endpoint().base_url, TAMSY_TEST_SERVICE_ORIGIN);
    EXPECT_EQ(probe_endpoint().timeout, 5s);

    std::promise<CommandResult<HandoffResponse>> login;
    desktop_login({ "a@b.c", "pw" }, [&](CommandResult<HandoffResponse> r) { login.set_value(std::move(r)); });
    std::promise<CommandResult<MessageResponse>> forgot;
    desktop_forgot_password({ "a@b.c" }, [&](CommandResult<MessageResponse> r) { forgot.set_value(std::move(r)); });
    std::promise<ConnectivityResponse> online;
    desktop_check_connectivity([&](ConnectivityResponse r) { online.set_value(r); });

    auto logged_in = login.get_future();
    ASSERT_EQ(logged_in.wait_for(give_up_after), std::future_status::ready);
    auto handoff = logged_in.get();
    // The streamed error text is evaluated only when the assertion fails, which is the only case
    // where error() holds anything.
    ASSERT_TRUE(handoff.has_value()) << handoff.error().message;
    EXPECT_EQ(handoff->handoff_url, std::string(TAMSY_TEST_SERVICE_ORIGIN) + "/desktop/auth/callback?token=test-token");
    auto forgot_future = forgot.get_future();
    ASSERT_EQ(forgot_future.wait_for(give_up_after), std::future_status::ready);
    EXPECT_TRUE(forgot_future.get().has_value());
    auto online_future = online.get_future();
    ASSERT_EQ(online_future.wait_for(give_up_after), std::future_status::ready);
    EXPECT_TRUE(online_future.get().online);

    // A set makes the check independent of the order in which the concurrent requests reached the
    // service. It also merges duplicates, so a request sent twice would still show up once.
    std::set<std::string> targets;
    for (const auto& request : s_service->requests())
        targets.insert(request["method"].get<std::string>() + " " + request["target"].get<std::string>());
    EXPECT_EQ(targets,
        (std::set<std::string> { "POST /api/desktop/auth/login", "POST /api/desktop/auth/forgot-password", "HEAD /" }));
}

// A window handle of the shape the shell hands over: url() and navigate()
// callable from any thread (the monitor calls them on the UI thread).
struct RecordingWindow {
    // The state sits behind a shared_ptr, so every copy of the handle, including any the monitor
    // keeps, reads and records into the same mutex, address and log.
    struct State {
        std::mutex mutex;
        std::string current;
        std::vector<std::string> navigations;
    };

    // Locks because the test thread checks the state while the monitor's UI-thread work reads it.
    // An address that Url::parse rejects is returned as the "unreadable" error.
    tamsy::Result<Url, std::string> url() const
    {
        std::lock_guard lock(state->mutex);
        auto parsed = Url::parse(state->current);
        if (!parsed)
            return tamsy::unexpected(std::string("unreadable"));
        return std::move(parsed).value();
    }
    // Only records the href and always reports success, so the monitor sees every navigation as
    // done.
    tamsy::Result<tamsy::Ok, std::string> navigate(const Url& address) const
    {
        std::lock_guard lock(state->mutex);
        state->navigations.emplace_back(address.href());
        return tamsy::Ok {};
    }

    std::shared_ptr<State> state = std::make_shared<State>();
};

TEST_F(FixedPortService, MonitorSendsADashboardOfflineWhenTheServiceIsGone)
{
    RecordingWindow window;
    window.state->current = std::string(TAMSY_TEST_SERVICE_ORIGIN) + "/dashboard/decks/7?desktop=1#s2";
    auto flag = std::make_shared<std::atomic<bool>>(true);
    // The service is taken down before the monitor starts, so every probe fails. The flag starts
    // set, marking the window as showing a service page.
    s_service->down();
    start_dashboard_connectivity_monitor(window, flag);

    // The monitor reads and navigates the window on the UI thread, which this
    // thread plays by running the default main context.
    auto navigated = [&] {
        std::lock_guard lock(window.state->mutex);
        return !window.state->navigations.empty();
    };
    bool gave_up = false;
    // glib timeout that sets gave_up. g_main_context_iteration blocks until some source is ready,
    // so without this timeout the loop could wait for ever if no navigation came.
    guint guard = g_timeout_add_seconds(unsigned(give_up_after.count()),
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &gave_up);
    while (!navigated() && !gave_up)
        g_main_context_iteration(nullptr, TRUE);
    ASSERT_FALSE(gave_up) << "the window was never sent offline";
    // Removing the guard keeps its callback from writing to gave_up after this frame has returned.
    g_source_remove(guard);
    std::lock_guard lock(window.state->mutex);
    // The expected address is the offline shell built from the whole dashboard address, query and
    // fragment included.
    EXPECT_EQ(window.state->navigations[0], desktop_offline_shell_url(window.state->current).value().href());
    // Navigating offline clears the shared flag.
    EXPECT_FALSE(flag->load());
    // Brings the service back up for whatever runs after this test.
    s_service->up();
}

} // namespace
} // namespace tamsy_corvel_desktop_lib
