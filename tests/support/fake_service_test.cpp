// The fake service's counts of requests in flight, which the tests of
// concurrent calls read: they must hold whatever an earlier test left behind
// in the same service.

#include "tests/support/fake_service.h"

#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tamsy::http::Client;
using tamsy::http::ClientOptions;
using tamsy::http::Outcome;
using tamsy::http::RedirectPolicy;
using tamsy::test::FakeService;

// Only a guard against a hang; no result depends on it.
constexpr auto give_up_after = 60s;

Client make_client(std::chrono::milliseconds timeout)
{
    auto client = Client::build(ClientOptions { timeout, "fake-service-test", {}, RedirectPolicy::Follow });
    EXPECT_TRUE(client.has_value());
    return std::move(client).value();
}

TEST(FakeServiceCounts, ARequestFromBeforeAResetNeverCountsAfterIt)
{
    tamsy::http::global_init();
    FakeService service;
    service.trust_in_environment();

    // A body that stalls for two seconds, which the client gives up on after
    // 300 ms: its handler is still inside the service when the next test
    // begins with reset().
    service.script("POST /stalled", { { "status", 200 }, { "body", "0123456789" }, { "body_delay_after", 2 }, { "body_delay", 2 } });
    auto stalled = make_client(300ms).post_json_blocking(service.origin() + "/stalled", "{}");
    ASSERT_TRUE(stalled.has_value());
    EXPECT_FALSE(stalled->body.has_value());
    service.reset();
    EXPECT_EQ(service.stats().at("active"), 0);

    auto deadline = std::chrono::steady_clock::now() + give_up_after;
    while (service.stats().at("lingering") != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(service.stats().at("lingering"), 0) << "the stalled handler never ended";
    EXPECT_EQ(service.stats().at("active"), 0);

    // Two calls that the service holds until both are inside it at once: an
    // earlier handler that left a count behind, or that counted in the new
    // one, makes the mark come too late or too early.
    constexpr int calls = 2;
    service.script("POST /held", { { "hold_until_active", calls }, { "hold_timeout", 30 }, { "status", 200 } });
    auto client = make_client(60s);
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    int ok = 0;
    for (int i = 0; i < calls; ++i) {
        client.post_json(service.origin() + "/held", "{}", [&](Outcome outcome) {
            std::lock_guard lock(mutex);
            ok += outcome.has_value() && outcome->status == 200;
            ++done;
            finished.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(finished.wait_for(lock, give_up_after, [&] { return done == calls; }));
    }
    EXPECT_EQ(ok, calls);
    // A client has its answer a moment before the handler that sent it has
    // left: wait for the handlers, not for the answers.
    json stats = service.stats();
    auto settled_by = std::chrono::steady_clock::now() + give_up_after;
    while (stats.at("active") != 0 && std::chrono::steady_clock::now() < settled_by) {
        std::this_thread::sleep_for(20ms);
        stats = service.stats();
    }
    EXPECT_EQ(stats.at("max_concurrent"), calls);
    EXPECT_EQ(stats.at("active"), 0);
    EXPECT_EQ(stats.at("requests"), calls);
}

} // namespace
