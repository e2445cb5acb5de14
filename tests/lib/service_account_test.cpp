/*
 * Tests the desktop account commands and the reachability probe against one in-process fake HTTPS
 * service. Each test resets that service, scripts an answer for a route such as "POST
 * /api/desktop/auth/login", and runs a command through wait_for or probe, which turn the command's
 * completion callback into a blocking future. It then compares the JSON text the page would
 * receive and inspects the requests, connections and answer records the fake service kept.
 * Parameter tables cover answer kinds, transport failures, off-origin redirects, the body size
 * limit and probe outcomes. A second fake service catches any request that a followed redirect
 * would send away.
 */
#include "src/lib/account_commands.h"
#include "src/lib/connectivity.h"
#include "src/lib/record_writers.h"

#include "platform/http/http_client.h"
#include "tests/support/fake_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tamsy_corvel_desktop_lib {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Only a guard against a hang; no test depends on it for timing.
constexpr auto give_up_after = 120s;

const std::string fallback_text(fallback_error_message);

// Writes either branch of a CommandResult as the JSON text the page gets, so one string comparison
// checks a success and a rejection alike; a 401 rejection, for example, becomes
// {"errors":null,"message":...,"status":401}.
template<typename Success>
std::string written(const CommandResult<Success>& result)
{
    return result ? to_json_text(*result) : to_json_text(result.error());
}

// Runs one asynchronous command and waits for its completion.
template<typename Success, typename Start>
CommandResult<Success> wait_for(Start start)
{
    // std::promise is move-only, so holding it in a shared_ptr keeps the completion lambda
    // copyable while the promise stays alive for whichever thread runs the completion.
    auto promise = std::make_shared<std::promise<CommandResult<Success>>>();
    auto future = promise->get_future();
    start([promise](CommandResult<Success> result) { promise->set_value(std::move(result)); });
    // A timeout only records a failure; future.get() below still blocks until the completion
    // arrives.
    if (future.wait_for(give_up_after) != std::future_status::ready)
        ADD_FAILURE() << "command did not complete";
    return future.get();
}

// Blocks until app_is_reachable reports. The promise is captured by reference, and future.get()
// keeps this frame waiting until set_value has run.
bool probe(const ServiceEndpoint& endpoint)
{
    std::promise<bool> promise;
    auto future = promise.get_future();
    app_is_reachable(endpoint, [&promise](bool reachable) { promise.set_value(reachable); });
    EXPECT_EQ(future.wait_for(give_up_after), std::future_status::ready);
    return future.get();
}

// Recorded requests carry "headers" as an array of [name, value] pairs. Names match
// case-insensitively, as HTTP header names do. The last match is returned, or nullopt if there is
// none, and count receives the number of matches, so a caller can tell a header sent twice from
// one sent once.
std::optional<std::string> header(const json& request, std::string_view name, int* count = nullptr)
{
    std::optional<std::string> value;
    int seen = 0;
    for (const auto& pair : request["headers"]) {
        std::string key = pair[0];
        // The size check comes first because three-iterator std::equal assumes the second range is
        // at least as long as the first.
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(),
                [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            value = pair[1].get<std::string>();
            ++seen;
        }
    }
    if (count)
        *count = seen;
    return value;
}

// One service for the whole process, started with the first test: every
// test resets it first, and a handler that an earlier test left running
// counts in none of the later counts.
class ServiceTest : public testing::Test {
protected:
    // HTTP global setup runs before any client use. The reset comes last so that scripts and
    // recorded requests from an earlier test do not leak into this one.
    void SetUp() override
    {
        tamsy::http::global_init();
        service().trust_in_environment();
        service().reset();
    }

    // Function-local static: built on the first call, which is the first test's SetUp, and kept
    // for the whole process.
    static tamsy::test::FakeService& service()
    {
        static tamsy::test::FakeService shared;
        return shared;
    }
    // The default 10 s timeout leaves room for TLS handshakes on a busy machine; tests that want a
    // timeout to fire pass a shorter one.
    static ServiceEndpoint endpoint(std::chrono::milliseconds timeout = 10s) { return { service().origin(), timeout }; }

    // The lambda captures by reference, which works because wait_for calls it and blocks on the
    // result before login returns.
    CommandResult<HandoffResponse> login(const ServiceEndpoint& at, LoginPayload payload = { "a@b.c", "secret" })
    {
        return wait_for<HandoffResponse>(
            [&](CommandCompletion<HandoffResponse> done) { desktop_login(at, payload, std::move(done)); });
    }

};

// ---------------------------------------------------------------------------
// What the page receives for each kind of answer to desktop_login.

struct AnswerCase {
    const char* name;
    // The script handed to the fake service for the login route: status, json or raw body,
    // headers, redirect_hops, body_cut_after and similar keys.
    json answer;
    std::string expected; // the written result or rejection
};

// Lets gtest name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// Keys are in alphabetical order, which is the order the written output uses, so exact text
// comparison works for success results.
const std::string handoff_json
    = R"({"expires_at":"2030-01-01T00:00:00Z","handoff_url":"https://x/desktop/auth/callback?t=1","message":"Signed in."})";
const json handoff_value = json::parse(handoff_json);
// A success status whose body does not decode into the hand-off shape gives this message with
// status and errors both null.
const std::string decode_error = R"({"errors":null,"message":"error decoding response body","status":null})";

// An error status without a usable message keeps its status but gets the generic text;
// fallback_with(422) ends in "status":422}.
std::string fallback_with(int status)
{
    return R"({"errors":null,"message":"Something went wrong. Please try again.","status":)" + std::to_string(status) + "}";
}

// Success statuses (200, 201) decode either the object form or the three-element array form and
// ignore extra members. A missing field, a wrong type, a repeated key, HTML, an empty body or a
// cut-off body gives decode_error instead. Error statuses keep their status and use the body's
// message and errors only when they are well formed: an errors value that is a string per field or
// an array falls back, a null message falls back, and an empty message is kept. Ten redirect hops
// are followed; a 302 without Location is the final answer.
const AnswerCase answer_cases[] = {
    { "ok_200", { { "status", 200 }, { "json", handoff_value } }, handoff_json },
    { "ok_201", { { "status", 201 }, { "json", handoff_value } }, handoff_json },
    { "ok_array_form", { { "status", 200 }, { "json", { "2030-01-01T00:00:00Z", "https://x/desktop/auth/callback?t=1", "Signed in." } } },
        handoff_json },
    { "ok_extra_members", { { "status", 200 },
        { "body", R"({"user":{"id":1,"tags":[{"a":[null]}]},"expires_at":"2030-01-01T00:00:00Z",)"
                  R"("handoff_url":"https://x/desktop/auth/callback?t=1","message":"Signed in.","z":1.5})" } },
        handoff_json },
    { "ok_skipped_number_beyond_double", { { "status", 200 },
        { "body", R"({"expires_at":"2030-01-01T00:00:00Z","handoff_url":"https://x/desktop/auth/callback?t=1",)"
                  R"("message":"Signed in.","x":1e400})" } },
        handoff_json },
    { "no_content_204", { { "status", 204 } }, decode_error },
    { "ok_missing_handoff_url", { { "status", 200 }, { "json", { { "expires_at", "a" }, { "message", "m" } } } }, decode_error },
    { "ok_wrongly_typed", { { "status", 200 }, { "json", { { "expires_at", 5 }, { "handoff_url", "u" }, { "message", "m" } } } },
        decode_error },
    { "ok_repeated_field", { { "status", 200 }, { "body", R"({"expires_at":"a","handoff_url":"u","message":"m","message":"n"})" } },
        decode_error },
    { "ok_html", { { "status", 200 }, { "body", "<html>hi</html>" } }, decode_error },
    { "ok_empty", { { "status", 200 }, { "body", "" } }, decode_error },
    { "unauthorized_with_message", { { "status", 401 }, { "json", { { "message", "These credentials do not match." } } } },
        R"({"errors":null,"message":"These credentials do not match.","status":401})" },
    { "unprocessable_with_errors", { { "status", 422 },
        { "body", R"({"message":"The given data was invalid.","errors":{"password":["Too short."],"email":["Taken.","Bad."]}})" } },
        R"({"errors":{"email":["Taken.","Bad."],"password":["Too short."]},"message":"The given data was invalid.","status":422})" },
    { "unprocessable_empty_object", { { "status", 422 }, { "json", json::object() } }, fallback_with(422) },
    { "unprocessable_null_message", { { "status", 422 }, { "json", { { "message", nullptr } } } }, fallback_with(422) },
    { "unprocessable_empty_message", { { "status", 422 }, { "json", { { "message", "" } } } },
        R"({"errors":null,"message":"","status":422})" },
    { "unprocessable_malformed_errors", { { "status", 422 }, { "json", { { "message", "m" }, { "errors", { { "email", "taken" } } } } } },
        fallback_with(422) },
    { "unprocessable_errors_array", { { "status", 422 }, { "json", { { "message", "m" }, { "errors", json::array() } } } },
        fallback_with(422) },
    { "server_error_json", { { "status", 500 }, { "json", { { "message", "Server Error" } } } },
        R"({"errors":null,"message":"Server Error","status":500})" },
    { "server_error_html", { { "status", 500 }, { "headers", json::array({ json::array({ "Content-Type", "text/html" }) }) }, { "body", "<!doctype html><h1>500</h1>" } },
        fallback_with(500) },
    { "server_error_empty", { { "status", 500 } }, fallback_with(500) },
    { "not_found_html", { { "status", 404 }, { "body", "<html>Not Found</html>" } }, fallback_with(404) },
    { "redirect_without_location", { { "status", 302 }, { "json", { { "message", "moved" } } } },
        R"({"errors":null,"message":"moved","status":302})" },
    { "redirect_chain_of_10", { { "redirect_hops", 10 }, { "redirect_status", 307 }, { "then", { { "status", 200 }, { "json", handoff_value } } } },
        handoff_json },
    { "ok_body_cut_off", { { "status", 200 }, { "json", handoff_value }, { "body_cut_after", 10 } }, decode_error },
    { "error_body_cut_off", { { "status", 500 }, { "json", { { "message", "Server Error" } } }, { "body_cut_after", 5 } },
        fallback_with(500) },
};

// Joins the shared-service fixture with a table parameter.
class AccountAnswers : public ServiceTest, public testing::WithParamInterface<AnswerCase> { };

TEST_P(AccountAnswers, ReachThePageAsResultOrError)
{
    // Routes are keyed as "METHOD path"; only the login route is scripted here.
    service().script("POST /api/desktop/auth/login", GetParam().answer);
    EXPECT_EQ(written(login(endpoint())), GetParam().expected);
}

// gtest accepts only letters, digits and underscores in generated names, which the case names keep
// to.
INSTANTIATE_TEST_SUITE_P(Service, AccountAnswers, testing::ValuesIn(answer_cases),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Failures without a usable answer head: `status` and `errors` stay null.

struct TransportCase {
    const char* name;
    json answer;
    // The client's error text must start with this.
    std::string message_prefix;
    // When true, the whole message must be the prefix followed by " for url (" + origin + path +
    // ")". The redirect row checks only its prefix, since the URL it names comes from the chain.
    bool names_request_address;
};

void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }

// A row that waits out the client's timeout gets a short one, well under the
// answer's delay of five seconds; every other row enough for the handshakes
// of a busy machine, which a short timeout would turn into a failure to send.
std::chrono::milliseconds timeout_for(const json& answer)
{
    // Only the row with a delayed head needs the client's timeout to fire.
    return answer.contains("delay_head") ? 1500ms : 10s;
}

// Eleven hops is one more than the ten that "redirect_chain_of_10" shows are followed.
const TransportCase transport_cases[] = {
    { "redirect_chain_of_11", { { "redirect_hops", 11 }, { "then", { { "status", 200 } } } }, "error following redirect for url (", false },
    { "no_head_before_timeout", { { "delay_head", 5 } }, "error sending request", true },
    { "reset_before_head", { { "reset", "before_head" } }, "error sending request", true },
};

class AccountTransportFailures : public ServiceTest, public testing::WithParamInterface<TransportCase> { };

TEST_P(AccountTransportFailures, RejectWithTheClientsTextAndNoStatus)
{
    const auto& c = GetParam();
    service().script("POST /api/desktop/auth/login", c.answer);
    auto result = login(endpoint(timeout_for(c.answer)));
    ASSERT_FALSE(result.has_value());
    const DesktopApiError& error = result.error();
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(error.message.rfind(c.message_prefix, 0), 0u) << error.message;
    if (c.names_request_address) {
        EXPECT_EQ(error.message, c.message_prefix + " for url (" + service().origin() + "/api/desktop/auth/login)");
    }
    // Without an answer head there is no status to report and no errors body to parse.
    EXPECT_EQ(error.errors, std::nullopt);
    EXPECT_EQ(error.status, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Service, AccountTransportFailures, testing::ValuesIn(transport_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, PasswordIsNeverResentOverPlainHttp)
{
    // A 307 keeps the method and body, so following it to plain HTTP would send the password in
    // clear. Every request the service recorded, on either port, must be over https.
    service().script("POST /api/desktop/auth/login", { { "status", 307 }, { "redirect_to_http", "/api/desktop/auth/login" } });
    auto result = login(endpoint());
    ASSERT_FALSE(result.has_value());
    for (const auto& request : service().requests())
        EXPECT_EQ(request["scheme"], "https") << request.dump();
}

TEST_F(ServiceTest, TimeoutWhileReadingASuccessBodyHasNoStatus)
{
    // The body stalls after its first bytes for longer than the 3 s timeout. A success whose body
    // cannot be read counts as a decode failure with no status.
    service().script("POST /api/desktop/auth/login",
        { { "status", 200 }, { "json", handoff_value }, { "body_delay_after", 5 }, { "body_delay", 20 } });
    // Time enough for the head on a busy machine, none for the stalled body.
    EXPECT_EQ(written(login(endpoint(3s))), decode_error);
}

TEST_F(ServiceTest, TimeoutWhileReadingAnErrorBodyKeepsTheStatus)
{
    service().script("POST /api/desktop/auth/login",
        { { "status", 422 }, { "json", { { "message", "m" } } }, { "body_delay_after", 3 }, { "body_delay", 20 } });
    // The 422 was already read from the head before the body stalled, so the status survives and
    // the message falls back.
    EXPECT_EQ(written(login(endpoint(3s))), fallback_with(422));
}

TEST_F(ServiceTest, UntrustedCertificateFailsToSend)
{
    // A certificate the client does not trust fails at the handshake, before any request is sent.
    service().set_tls("untrusted");
    auto result = login(endpoint());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "error sending request for url (" + service().origin() + "/api/desktop/auth/login)");
    EXPECT_EQ(result.error().status, std::nullopt);
}

TEST_F(ServiceTest, RefusedConnectionFailsToSend)
{
    service().down();
    auto result = login(endpoint());
    // Brought up before the assertions, so a failing ASSERT cannot leave the shared service down
    // for later tests.
    service().up();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "error sending request for url (" + service().origin() + "/api/desktop/auth/login)");
    EXPECT_EQ(result.error().status, std::nullopt);
}

TEST_F(ServiceTest, AddressThatDoesNotParseIsABuilderError)
{
    // An endpoint that is not a URL fails before anything is sent, with "builder error" and null
    // status.
    auto result = login({ "not a url", 10s });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(written(result), R"({"errors":null,"message":"builder error","status":null})");
}

// ---------------------------------------------------------------------------
// A redirect off the service origin is not followed: the password goes
// nowhere else, and the call ends as the service's own error answer.

const json no_connections = { { "https", 0 }, { "http", 0 } };

// "the other server": a second service with the same TLS material, which a
// client that followed the redirect would reach and be let into.
class OffOriginTest : public ServiceTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the shared service is initialised and reset before the
        // second service is touched.
        ServiceTest::SetUp();
        other().reset();
    }
    static tamsy::test::FakeService& other()
    {
        // Built with the service's certificate directory, so it presents the same TLS material. A
        // redirected client would complete the handshake here, and an empty request log therefore
        // shows that no redirect was followed, not that a handshake failed.
        static tamsy::test::FakeService shared({ .cert_dir = service().cert_dir() });
        return shared;
    }
};

struct OffOriginCase {
    std::string name;
    // The redirect status the service answers with, which is also the status the rejection must
    // carry.
    int status;
    // "{other}" and "{http}" stand for the other server's port and the
    // service's plain-HTTP port.
    std::string location;
    // True for a JSON body with message and errors, false for an HTML body that must fall back.
    bool with_message;
};

void PrintTo(const OffOriginCase& c, std::ostream* os) { *os << c.name; }

// Five statuses × three targets × two body kinds give 30 cases, named like
// "s307_other_origin_with_message".
std::vector<OffOriginCase> off_origin_cases()
{
    const std::pair<const char*, const char*> targets[] = {
        { "other_origin", "https://localhost:{other}/steal" },
        { "same_host_other_port", "https://127.0.0.1:{other}/api/desktop/auth/login" },
        { "plain_http_same_host", "http://127.0.0.1:{http}/api/desktop/auth/login" },
    };
    std::vector<OffOriginCase> cases;
    for (int status : { 301, 302, 303, 307, 308 }) {
        for (auto [target, location] : targets) {
            for (bool with_message : { true, false }) {
                cases.push_back({ "s" + std::to_string(status) + "_" + target + (with_message ? "_with_message" : "_with_html"),
                    status, location, with_message });
            }
        }
    }
    return cases;
}

class OffOriginRedirects : public OffOriginTest, public testing::WithParamInterface<OffOriginCase> { };

TEST_P(OffOriginRedirects, RejectWithTheRedirectsStatusAndSendNothingElsewhere)
{
    const auto& c = GetParam();
    std::string location = c.location;
    // Ports are known only once both services run, so placeholders are filled in here. Only the
    // first occurrence is replaced, and each location holds at most one placeholder.
    for (auto [name, port] : { std::pair { "{other}", other().port() }, { "{http}", service().http_port() } }) {
        if (auto at = location.find(name); at != std::string::npos)
            location.replace(at, std::string_view(name).size(), std::to_string(port));
    }
    json answer { { "status", c.status }, { "headers", json::array({ json::array({ "Location", location }) }) } };
    if (c.with_message)
        answer["body"] = R"({"message":"Moved elsewhere.","errors":{"email":["Sign in over there."]}})";
    else
        answer["body"] = "<html><body>Moved</body></html>";
    service().script("POST /api/desktop/auth/login", answer);

    // A redirect that is not followed ends as the service's own error answer: the JSON body
    // supplies message and errors under the redirect status, and HTML falls back.
    std::string expected = c.with_message
        ? R"({"errors":{"email":["Sign in over there."]},"message":"Moved elsewhere.","status":)" + std::to_string(c.status) + "}"
        : fallback_with(c.status);
    EXPECT_EQ(written(login(endpoint(), { "ann@example.test", "secret" })), expected);

    json requests = service().requests();
    // Exactly one request and one https connection to the service; an http connection would show a
    // followed plain-HTTP redirect.
    ASSERT_EQ(requests.size(), 1u) << requests.dump();
    EXPECT_EQ(requests[0]["target"], "/api/desktop/auth/login");
    EXPECT_EQ(service().stats()["accepted"], (json { { "https", 1 }, { "http", 0 } }));
    // The second service must have seen neither a request nor a connection.
    EXPECT_EQ(other().requests(), json::array());
    EXPECT_EQ(other().stats()["accepted"], no_connections);
}

INSTANTIATE_TEST_SUITE_P(Service, OffOriginRedirects, testing::ValuesIn(off_origin_cases()),
    [](const auto& info) { return info.param.name; });

// Within the origin a redirect still leads to the sign-in, the form sent
// again as it was.
TEST_F(OffOriginTest, TemporaryRedirectWithinTheOriginSignsIn)
{
    // A JSON object scripts several routes at once.
    service().script(json {
        { "POST /api/desktop/auth/login",
            { { "status", 307 }, { "headers", json::array({ json::array({ "Location", "/api/desktop/auth/login-again" }) }) } } },
        { "POST /api/desktop/auth/login-again", { { "status", 200 }, { "json", handoff_value } } },
    });
    EXPECT_EQ(written(login(endpoint(), { "ann@example.test", "secret" })), handoff_json);
    json requests = service().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["target"], "/api/desktop/auth/login-again");
    // A 307 within the origin resends the same method and the identical JSON body.
    for (const auto& request : requests) {
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["body"], R"({"email":"ann@example.test","password":"secret"})");
    }
    EXPECT_EQ(other().stats()["accepted"], no_connections);
}

// The probe keeps to its own rule: redirects are followed anywhere, to http
// or https, and the final answer counts.
TEST_F(OffOriginTest, ProbeFollowsRedirectsOffTheOrigin)
{
    // The probe follows a redirect to another origin, and that server's 503 makes the service
    // unreachable.
    service().script("HEAD /", { { "status", 302 },
        { "headers", json::array({ json::array({ "Location", "https://localhost:" + std::to_string(other().port()) + "/" }) }) } });
    other().script("HEAD /", { { "status", 503 } });
    EXPECT_FALSE(probe(endpoint()));
    json there = other().requests();
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there[0]["method"], "HEAD");

    // Clears the first half's records so the count below covers only the second probe.
    service().reset();
    service().script(json { { "HEAD /", { { "redirect_to_http", "/gone" } } }, { "HEAD /gone", { { "status", 503 } } } });
    EXPECT_FALSE(probe(endpoint()));
    json here = service().requests();
    // The HEAD to / and the followed HEAD to /gone, the second over plain HTTP.
    ASSERT_EQ(here.size(), 2u);
    EXPECT_EQ(here[1]["scheme"], "http");
}

// ---------------------------------------------------------------------------
// Answer bodies are read up to 1 MiB.

const std::string limit_error
    = R"-({"errors":null,"message":"error decoding response body: the answer is larger than the limit of 1 MiB (1048576 bytes)","status":null})-";
// The fixed start of a hand-off body, up to the opening quote of the message value.
const std::string handoff_prefix = R"({"expires_at":"2030-01-01T00:00:00Z","handoff_url":"https://x/desktop/auth/callback?t=1","message":")";

// A hand-off answer of `size` bytes, padded in its message, and what the page
// gets from it (the same text: the keys are in the written order).
json handoff_of_size(std::size_t size, bool chunked = false)
{
    // body_size is the total body length, built from prefix, filler and suffix. The expected text
    // assumes the filler is 'x'. chunked sends the body without a Content-Length, so the limit
    // must be enforced while reading.
    return { { "status", 200 }, { "body_prefix", handoff_prefix }, { "body_suffix", "\"}" }, { "body_size", size },
        { "chunked", chunked } };
}
std::string handoff_text_of_size(std::size_t size)
{
    // Pads the message so the whole text is exactly size bytes: prefix + (size − prefix length −
    // 2) 'x' + the two-byte "\"}". size must be at least the prefix length plus 2, or the unsigned
    // subtraction wraps.
    return handoff_prefix + std::string(size - handoff_prefix.size() - 2, 'x') + "\"}";
}

struct LimitCase {
    const char* name;
    json answer;
    std::string expected;
    // So large that the service can only have stopped because the client
    // dropped the connection.
    bool dropped_mid_answer;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// 1048576 bytes, the number named in limit_error.
constexpr std::size_t mib = 1024 * 1024;

// Exactly 1 MiB decodes with either framing, and one byte more fails with limit_error. Success
// bodies past the limit fail with null status. Error and unfollowed-redirect bodies past the limit
// keep their status with the fallback message. The large or endless rows also check that the
// client dropped the connection instead of reading on.
const LimitCase limit_cases[] = {
    { "endless_success", { { "status", 200 }, { "body_prefix", R"({"message":")" }, { "body_endless", true } }, limit_error, true },
    { "gibibyte_success_by_length", { { "status", 200 }, { "body_size", 1024 * mib } }, limit_error, true },
    { "unprocessable_with_100_mib_message",
        { { "status", 422 }, { "body_prefix", R"({"message":")" }, { "body_suffix", "\"}" }, { "body_size", 100 * mib } },
        fallback_with(422), true },
    { "server_error_endless", { { "status", 500 }, { "body_endless", true } }, fallback_with(500), true },
    { "redirect_not_followed_endless",
        { { "status", 307 }, { "headers", json::array({ json::array({ "Location", "https://localhost:1/steal" }) }) },
            { "body_endless", true } },
        fallback_with(307), true },
    { "handoff_of_exactly_1_mib", handoff_of_size(mib), handoff_text_of_size(mib), false },
    { "handoff_of_exactly_1_mib_chunked", handoff_of_size(mib, true), handoff_text_of_size(mib), false },
    { "handoff_of_1_mib_and_a_byte", handoff_of_size(mib + 1), limit_error, false },
    { "handoff_of_1_mib_and_a_byte_chunked", handoff_of_size(mib + 1, true), limit_error, false },
};

class AccountBodyLimit : public ServiceTest, public testing::WithParamInterface<LimitCase> { };

TEST_P(AccountBodyLimit, ReadsAMebibyteAtMostAndFailsAtOncePastIt)
{
    const auto& c = GetParam();
    service().script("POST /api/desktop/auth/login", c.answer);
    // Timed on a steady clock, which is unaffected by wall-clock changes.
    auto started = std::chrono::steady_clock::now();
    std::string result = written(login(endpoint(account_call_timeout)));
    auto took = std::chrono::steady_clock::now() - started;
    // Not printed whole: a mebibyte of text helps nobody.
    EXPECT_TRUE(result == c.expected) << result.size() << " bytes: " << result.substr(0, 300);
    // A call that read on would run into the timeout (or take seconds for a
    // gibibyte); half of it leaves a busy machine ample room.
    EXPECT_LT(took, account_call_timeout / 2);
    // The record of the first answer the service sent; "broken" means the client closed the
    // connection before the service finished writing.
    if (c.dropped_mid_answer) {
        json record = service().answer_ended(0);
        EXPECT_EQ(record["ended"], "broken") << "sent " << record["sent"];
    }
}

INSTANTIATE_TEST_SUITE_P(Service, AccountBodyLimit, testing::ValuesIn(limit_cases),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What the service sees.

TEST(DefaultHeaders, AreTheThreeInOrder)
{
    // Compared as a whole, so the order and the set of exactly these three headers both matter.
    tamsy::http::Headers expected {
        { "Accept", "application/json" },
        { "Content-Type", "application/json" },
        { "X-Requested-With", "XMLHttpRequest" },
    };
    EXPECT_EQ(default_headers(), expected);
}

TEST_F(ServiceTest, EachCommandPostsItsFormToItsPath)
{
    // Each wait_for blocks until its command completes, so the four requests are recorded in call
    // order, matching expected[] below.
    auto at = endpoint();
    auto registered = wait_for<HandoffResponse>([&](auto done) {
        desktop_register(at, { "e@x.y", "Ann \"A\" Bee", "pw/1", "pw/1", true }, std::move(done));
    });
    auto forgot = wait_for<MessageResponse>([&](auto done) { desktop_forgot_password(at, { "e@x.y" }, std::move(done)); });
    auto reset = wait_for<HandoffResponse>([&](auto done) {
        desktop_reset_password(at, { "123456", "e@x.y", "new\u00e9", "new\u00e9" }, std::move(done));
    });
    // An empty email and a password with spaces are sent as given, with no trimming or client-side
    // check.
    auto logged_in = login(at, { "", " p " });
    ASSERT_TRUE(registered.has_value());
    ASSERT_TRUE(forgot.has_value());
    EXPECT_EQ(forgot->message, "We have emailed your reset code.");
    ASSERT_TRUE(reset.has_value());
    ASSERT_TRUE(logged_in.has_value());
    // Unscripted, the service answers sign-in with a hand-off URL on its own origin.
    EXPECT_EQ(logged_in->handoff_url, service().origin() + "/desktop/auth/callback?token=test-token");

    json requests = service().requests();
    ASSERT_EQ(requests.size(), 4u);
    struct Expected {
        const char* path;
        const char* body;
    };
    const Expected expected[] = {
        { "/api/desktop/auth/register",
            R"({"email":"e@x.y","name":"Ann \"A\" Bee","password":"pw/1","password_confirmation":"pw/1","terms":true})" },
        { "/api/desktop/auth/forgot-password", R"({"email":"e@x.y"})" },
        { "/api/desktop/auth/reset-password",
            "{\"code\":\"123456\",\"email\":\"e@x.y\",\"password\":\"new\u00e9\",\"password_confirmation\":\"new\u00e9\"}" },
        { "/api/desktop/auth/login", R"({"email":"","password":" p "})" },
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const json& request = requests[i];
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["target"], expected[i].path);
        EXPECT_EQ(request["body"], expected[i].body);
        int count = 0;
        // The counts show that the client's own defaults did not add a second Accept or
        // Content-Type.
        EXPECT_EQ(header(request, "Accept", &count), "application/json");
        EXPECT_EQ(count, 1);
        EXPECT_EQ(header(request, "Content-Type", &count), "application/json");
        EXPECT_EQ(count, 1);
        EXPECT_EQ(header(request, "X-Requested-With"), "XMLHttpRequest");
        EXPECT_EQ(header(request, "User-Agent"), "TamsyCorvel Desktop");
        // Account calls carry no cookie.
        EXPECT_EQ(header(request, "Cookie"), std::nullopt);
    }
}

TEST_F(ServiceTest, TwoCallsUseTwoConnections)
{
    auto at = endpoint();
    // Two logins on separate threads at once; different "connection" values show that they did not
    // share a connection.
    auto first = std::async(std::launch::async, [&] { return login(at); });
    auto second = std::async(std::launch::async, [&] { return login(at); });
    EXPECT_TRUE(first.get().has_value());
    EXPECT_TRUE(second.get().has_value());
    json requests = service().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0]["connection"], requests[1]["connection"]);
}

TEST_F(ServiceTest, ManyCallsAreInFlightAtOnce)
{
    // The server holds every answer until all 256 calls are inside it at
    // once, which calls queued behind a worker count could never reach.
    constexpr int calls = 256;
    // The service holds answers for up to 60 s, and the 90 s endpoint timeout outlasts that hold.
    service().script("POST /api/desktop/auth/login",
        { { "hold_until_active", calls }, { "hold_timeout", 60 }, { "status", 200 }, { "json", handoff_value } });
    auto at = endpoint(90s);
    std::mutex mutex;
    std::condition_variable finished_changed;
    int finished = 0;
    int succeeded = 0;
    for (int i = 0; i < calls; ++i) {
        // at is copied into each task; the counters and the condition variable are shared by
        // reference.
        tamsy::runtime::spawn([&, at] {
            desktop_login(at, { "a@b.c", "pw" }, [&](CommandResult<HandoffResponse> result) {
                std::lock_guard lock(mutex);
                ++finished;
                // The bool adds 0 or 1.
                succeeded += result.has_value();
                finished_changed.notify_all();
            });
        });
    }
    std::unique_lock lock(mutex);
    // The predicate form rechecks after spurious wake-ups. max_concurrent equal to calls proves
    // that all 256 were in flight together.
    ASSERT_TRUE(finished_changed.wait_for(lock, give_up_after, [&] { return finished == calls; }));
    EXPECT_EQ(succeeded, calls);
    EXPECT_EQ(service().stats()["max_concurrent"], calls);
}

// ---------------------------------------------------------------------------
// The reachability probe.

struct ProbeCase {
    const char* name;
    json answer;
    bool reachable;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// Only final statuses 500 to 599 mean unreachable: 401, 404, 405 and 600 count as reachable. A 302
// without Location is final. Redirects are followed and judged by their last answer; a chain of
// 11, a missing head or a reset gives false.
const ProbeCase probe_cases[] = {
    { "ok_200", { { "status", 200 } }, true },
    { "unauthorized_401", { { "status", 401 } }, true },
    { "not_found_404", { { "status", 404 } }, true },
    { "method_not_allowed_405", { { "status", 405 } }, true },
    { "server_error_500", { { "status", 500 } }, false },
    { "unavailable_503", { { "status", 503 } }, false },
    { "last_5xx_599", { { "status", 599 } }, false },
    { "beyond_600", { { "status", 600 } }, true },
    { "redirect_without_location", { { "status", 302 } }, true },
    { "redirects_followed_to_ok", { { "redirect_hops", 3 }, { "then", { { "status", 200 } } } }, true },
    { "redirects_followed_to_503", { { "redirect_hops", 3 }, { "then", { { "status", 503 } } } }, false },
    { "redirect_chain_of_11", { { "redirect_hops", 11 }, { "then", { { "status", 200 } } } }, false },
    { "no_head_before_timeout", { { "delay_head", 5 } }, false },
    { "reset_before_head", { { "reset", "before_head" } }, false },
};

class ProbeAnswers : public ServiceTest, public testing::WithParamInterface<ProbeCase> { };

TEST_P(ProbeAnswers, DecideReachability)
{
    service().script("HEAD /", GetParam().answer);
    // The same timeout rule as the transport table: short only for the delayed head.
    EXPECT_EQ(probe(endpoint(timeout_for(GetParam().answer))), GetParam().reachable);
}

INSTANTIATE_TEST_SUITE_P(Service, ProbeAnswers, testing::ValuesIn(probe_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, ProbeIsABareHeadToTheRoot)
{
    ASSERT_TRUE(probe(endpoint()));
    json requests = service().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "HEAD");
    EXPECT_EQ(requests[0]["target"], "/");
    // The probe sends the same User-Agent as the account calls but none of their JSON headers.
    EXPECT_EQ(header(requests[0], "User-Agent"), "TamsyCorvel Desktop");
    // The client's own default Accept may be there, not the account calls' one.
    EXPECT_NE(header(requests[0], "Accept"), "application/json");
    EXPECT_EQ(header(requests[0], "X-Requested-With"), std::nullopt);
    EXPECT_EQ(header(requests[0], "Content-Type"), std::nullopt);
}

TEST_F(ServiceTest, ProbeFailsForAnUnreachableOrUnparsableService)
{
    service().down();
    EXPECT_FALSE(probe(endpoint()));
    service().up();
    service().set_tls("wrong-host");
    // A certificate for the wrong host fails the handshake, and the probe reports false; an
    // unparsable address also yields false.
    EXPECT_FALSE(probe(endpoint()));
    EXPECT_FALSE(probe({ "not a url", 10s }));
}

TEST_F(ServiceTest, CheckConnectivityAnswersOnline)
{
    // desktop_check_connectivity wraps the probe's answer as {"online": bool}. After a reset, HEAD
    // / is reachable, and a scripted 503 flips it.
    auto check = [](const ServiceEndpoint& at) {
        std::promise<ConnectivityResponse> promise;
        auto future = promise.get_future();
        desktop_check_connectivity(at, [&promise](ConnectivityResponse r) { promise.set_value(r); });
        EXPECT_EQ(future.wait_for(give_up_after), std::future_status::ready);
        return to_json_text(future.get());
    };
    EXPECT_EQ(check(endpoint()), R"({"online":true})");
    service().script("HEAD /", { { "status", 503 } });
    EXPECT_EQ(check(endpoint()), R"({"online":false})");
}

} // namespace
} // namespace tamsy_corvel_desktop_lib
