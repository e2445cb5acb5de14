// The HTTP client against the real fake HTTPS service on 127.0.0.1, with a
// CA made for this run.

#include "platform/http/http_client.h"
#include "tests/support/fake_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tamsy::http::Client;
using tamsy::http::ClientOptions;
using tamsy::http::ErrorKind;
using tamsy::http::Outcome;
using tamsy::http::RedirectPolicy;
using tamsy::test::FakeService;
using nlohmann::json;

constexpr const char* user_agent = "TamsyCorvel Desktop";
constexpr const char* login_path = "/api/desktop/auth/login";

const tamsy::http::Headers account_headers {
    { "Accept", "application/json" },
    { "Content-Type", "application/json" },
    { "X-Requested-With", "XMLHttpRequest" },
};

constexpr std::array proxy_variables {
    "ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
    "NO_PROXY", "no_proxy", "REQUEST_METHOD",
};

Client make_client(std::chrono::milliseconds timeout = 10s, RedirectPolicy redirects = RedirectPolicy::Follow,
    tamsy::http::Headers headers = account_headers)
{
    auto client = Client::build(ClientOptions { timeout, user_agent, std::move(headers), redirects });
    EXPECT_TRUE(client.has_value());
    return std::move(client).value();
}

// Every header of one received request with this name, case-insensitively.
std::vector<std::string> header_values(const json& request, std::string_view name)
{
    std::vector<std::string> values;
    for (const auto& header : request.at("headers")) {
        std::string seen = header.at(0);
        if (seen.size() == name.size()
            && std::equal(seen.begin(), seen.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            values.push_back(header.at(1));
    }
    return values;
}

std::set<std::string> header_names(const json& request)
{
    std::set<std::string> names;
    for (const auto& header : request.at("headers"))
        names.insert(header.at(0).get<std::string>());
    return names;
}

// One service for the whole process, started with the first test: every
// test resets it first, and a handler that an earlier test left running
// counts in none of the later counts.
class HttpClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        tamsy::http::global_init();
        for (const char* name : proxy_variables)
            unsetenv(name);
        service().reset();
        service().trust_in_environment();
    }

    static FakeService& service()
    {
        static FakeService shared;
        return shared;
    }
    static std::string address(std::string_view path) { return service().origin() + std::string(path); }
};

struct BodyCase {
    const char* name;
    size_t padding;
};

class PostRequestTest : public HttpClientTest, public testing::WithParamInterface<BodyCase> { };

// Exactly what reaches the service: method, path, the headers once each, the
// body byte for byte; no Expect even for a body above libcurl's 1 KiB mark.
TEST_P(PostRequestTest, SendsExactlyTheRequest)
{
    std::string body = R"({"email":"ada@example.com","password":")" + std::string(GetParam().padding, 'p') + R"("})";
    auto outcome = make_client().post_json_blocking(address(login_path), body);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, 200);

    auto requests = service().requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.at("method"), "POST");
    EXPECT_EQ(request.at("target"), login_path);
    EXPECT_EQ(request.at("body"), body);
    EXPECT_EQ(header_names(request),
        (std::set<std::string> { "Host", "User-Agent", "Accept", "Content-Type", "X-Requested-With", "Content-Length" }));
    EXPECT_EQ(header_values(request, "User-Agent"), std::vector<std::string> { user_agent });
    EXPECT_EQ(header_values(request, "Accept"), std::vector<std::string> { "application/json" });
    EXPECT_EQ(header_values(request, "Content-Type"), std::vector<std::string> { "application/json" });
    EXPECT_EQ(header_values(request, "X-Requested-With"), std::vector<std::string> { "XMLHttpRequest" });
    EXPECT_EQ(header_values(request, "Content-Length"), std::vector<std::string> { std::to_string(body.size()) });
}

constexpr std::array body_cases { BodyCase { "small", 6 }, BodyCase { "above_one_kib", 4096 } };
INSTANTIATE_TEST_SUITE_P(Bodies, PostRequestTest, testing::ValuesIn(body_cases),
    [](const auto& info) { return std::string(info.param.name); });

// Without default headers the client adds only what HTTP needs; a JSON POST
// still says what its body is.
TEST_F(HttpClientTest, PostWithoutDefaultHeadersStillTypesItsBody)
{
    auto outcome = make_client(10s, RedirectPolicy::Follow, {}).post_json_blocking(address(login_path), "{}");
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    auto request = service().requests().at(0);
    EXPECT_EQ(header_values(request, "Content-Type"), std::vector<std::string> { "application/json" });
    EXPECT_EQ(header_values(request, "Accept"), std::vector<std::string> { "*/*" });
}

TEST_F(HttpClientTest, HeadCarriesNoBody)
{
    service().script("HEAD /", json { { "status", 405 }, { "body", "not for HEAD" } });
    auto outcome = make_client(5s, RedirectPolicy::Follow, {}).head_blocking(service().origin());
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, 405);
    ASSERT_TRUE(outcome->body.has_value());
    EXPECT_EQ(outcome->body.value(), "");

    auto request = service().requests().at(0);
    EXPECT_EQ(request.at("method"), "HEAD");
    EXPECT_EQ(request.at("target"), "/");
    EXPECT_EQ(request.at("body"), "");
    EXPECT_EQ(header_names(request), (std::set<std::string> { "Host", "User-Agent", "Accept" }));
    EXPECT_EQ(header_values(request, "User-Agent"), std::vector<std::string> { user_agent });
}

struct StatusCase {
    const char* name;
    int status;
    const char* body;
};

class StatusTest : public HttpClientTest, public testing::WithParamInterface<StatusCase> { };

// Every status is an answer with its whole body; none is turned into a failure.
TEST_P(StatusTest, AnswersStatusAndWholeBody)
{
    const auto& c = GetParam();
    service().script(std::string("POST ") + login_path, json { { "status", c.status }, { "body", c.body } });
    auto outcome = make_client().post_json_blocking(address(login_path), "{}");
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, c.status);
    EXPECT_EQ(outcome->url, address(login_path));
    ASSERT_TRUE(outcome->body.has_value());
    EXPECT_EQ(outcome->body.value(), c.body);
}

constexpr std::array status_cases {
    StatusCase { "ok", 200, R"({"expires_at":"x","handoff_url":"y","message":"z"})" },
    StatusCase { "created", 201, R"({"message":"made"})" },
    StatusCase { "no_content", 204, "" },
    StatusCase { "unauthorized", 401, R"({"message":"These credentials do not match our records."})" },
    StatusCase { "unprocessable", 422, R"({"errors":{"email":["taken"]},"message":"taken"})" },
    StatusCase { "server_error_html", 500, "<html><body>Server Error</body></html>" },
    StatusCase { "unavailable", 503, "" },
    StatusCase { "beyond_599", 600, "odd" },
};
INSTANTIATE_TEST_SUITE_P(Statuses, StatusTest, testing::ValuesIn(status_cases),
    [](const auto& info) { return std::string(info.param.name); });

struct RedirectCase {
    const char* name;
    int hops;
    int redirect_status;
    bool followed;
    RedirectPolicy policy { RedirectPolicy::Follow };
};

class RedirectChainTest : public HttpClientTest, public testing::WithParamInterface<RedirectCase> { };

TEST_P(RedirectChainTest, FollowsUpToTen)
{
    const auto& c = GetParam();
    service().script(std::string("POST ") + login_path,
        json { { "redirect_hops", c.hops }, { "redirect_status", c.redirect_status },
            { "then", { { "status", 200 }, { "body", "arrived" } } } });
    auto outcome = make_client(10s, c.policy).post_json_blocking(address(login_path), R"({"email":"a"})");
    if (c.followed) {
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
        EXPECT_EQ(outcome->status, 200);
        EXPECT_EQ(outcome->body.value(), "arrived");
        EXPECT_TRUE(outcome->url.ends_with("/" + std::to_string(c.hops))) << outcome->url;
    } else {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().kind, ErrorKind::Redirect);
        std::string message = outcome.error().message();
        EXPECT_TRUE(message.starts_with("error following redirect for url (" + service().origin() + "/__hop/")) << message;
        EXPECT_TRUE(message.ends_with(")")) << message;
    }
    // The chain ends where the limit says: the start and ten hops at most.
    EXPECT_EQ(service().requests().size(), static_cast<size_t>(std::min(c.hops, 10) + 1));
}

constexpr std::array redirect_cases {
    RedirectCase { "one_found", 1, 302, true },
    RedirectCase { "ten_temporary_keep_post", 10, 307, true },
    RedirectCase { "ten_found", 10, 302, true },
    RedirectCase { "eleven_found", 11, 302, false },
    RedirectCase { "eleven_permanent", 11, 308, false },
    RedirectCase { "ten_within_the_origin", 10, 307, true, RedirectPolicy::SameOrigin },
    RedirectCase { "eleven_within_the_origin", 11, 307, false, RedirectPolicy::SameOrigin },
};
INSTANTIATE_TEST_SUITE_P(Chains, RedirectChainTest, testing::ValuesIn(redirect_cases),
    [](const auto& info) { return std::string(info.param.name); });

// A 307 keeps method and body at every hop.
TEST_F(HttpClientTest, TemporaryRedirectResendsThePost)
{
    service().script(std::string("POST ") + login_path, json { { "redirect_hops", 2 }, { "redirect_status", 307 } });
    auto outcome = make_client().post_json_blocking(address(login_path), R"({"email":"a"})");
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    for (const auto& request : service().requests()) {
        EXPECT_EQ(request.at("method"), "POST");
        EXPECT_EQ(request.at("body"), R"({"email":"a"})");
    }
}

struct PlainRedirectCase {
    const char* name;
    RedirectPolicy policy;
    bool reaches_plain_http;
};

class PlainRedirectTest : public HttpClientTest, public testing::WithParamInterface<PlainRedirectCase> { };

TEST_P(PlainRedirectTest, LeavingHttpsOnlyWhenAllowed)
{
    const auto& c = GetParam();
    // The plain listener answers the landing path by default, without redirecting again.
    constexpr const char* landing = "/api/desktop/auth/register";
    service().script(std::string("POST ") + login_path, json { { "status", 307 }, { "redirect_to_http", landing } });
    auto outcome = make_client(10s, c.policy).post_json_blocking(address(login_path), R"({"password":"secret"})");
    size_t plain_requests = 0;
    for (const auto& request : service().requests())
        plain_requests += request.at("scheme") == "http";
    if (c.reaches_plain_http) {
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
        EXPECT_EQ(outcome->status, 200);
        EXPECT_EQ(plain_requests, 1u);
    } else {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().message(),
            "error following redirect for url (http://127.0.0.1:" + std::to_string(service().http_port()) + landing + ")");
        EXPECT_EQ(plain_requests, 0u);
    }
}

constexpr std::array plain_redirect_cases {
    PlainRedirectCase { "refused_for_https_only", RedirectPolicy::HttpsOnly, false },
    PlainRedirectCase { "followed_by_default", RedirectPolicy::Follow, true },
};
INSTANTIATE_TEST_SUITE_P(Policies, PlainRedirectTest, testing::ValuesIn(plain_redirect_cases),
    [](const auto& info) { return std::string(info.param.name); });

// A redirected HEAD stays a HEAD; the final status counts.
TEST_F(HttpClientTest, HeadFollowsRedirects)
{
    service().script("HEAD /", json { { "redirect_hops", 3 }, { "then", { { "status", 404 } } } });
    auto outcome = make_client(5s, RedirectPolicy::Follow, {}).head_blocking(service().origin());
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, 404);
    auto requests = service().requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests)
        EXPECT_EQ(request.at("method"), "HEAD");
}

// HTTPS-only still follows redirects that stay on https.
TEST_F(HttpClientTest, HttpsOnlyFollowsHttpsRedirects)
{
    service().script(std::string("POST ") + login_path, json { { "redirect_hops", 3 } });
    auto outcome = make_client(10s, RedirectPolicy::HttpsOnly).post_json_blocking(address(login_path), "{}");
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, 200);
}

struct FailureCase {
    const char* name;
    const char* answer; // JSON
    std::chrono::milliseconds timeout;
    bool head_arrives;
    int status;
    // Part of libcurl's own words, kept beside the kind.
    const char* detail;
};

class FailureTest : public HttpClientTest, public testing::WithParamInterface<FailureCase> { };

// No head: a sending error naming the address. A head and then a broken or
// stalled body: the status, and a body failure without address.
TEST_P(FailureTest, TellsMissingHeadFromBrokenBody)
{
    const auto& c = GetParam();
    service().script(std::string("POST ") + login_path, json::parse(c.answer));
    auto outcome = make_client(c.timeout).post_json_blocking(address(login_path), "{}");
    if (!c.head_arrives) {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().kind, ErrorKind::Request);
        EXPECT_EQ(outcome.error().message(), "error sending request for url (" + address(login_path) + ")");
        EXPECT_THAT(outcome.error().detail, testing::HasSubstr(c.detail));
        return;
    }
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, c.status);
    ASSERT_FALSE(outcome->body.has_value());
    EXPECT_EQ(outcome->body.error().kind, ErrorKind::Decode);
    EXPECT_EQ(outcome->body.error().message(), "error decoding response body");
    EXPECT_THAT(outcome->body.error().detail, testing::HasSubstr(c.detail));
}

const std::array failure_cases {
    FailureCase { "head_after_timeout", R"({"delay_head":5})", 500ms, false, 0, "timed out" },
    FailureCase { "reset_before_head", R"({"reset":"before_head"})", 10s, false, 0, "Recv failure" },
    FailureCase { "body_cut_off", R"({"status":200,"body":"0123456789abcdef","body_cut_after":4})", 10s, true, 200,
        "12 bytes remaining" },
    FailureCase { "reset_in_body", R"({"status":200,"body":"0123456789abcdef","body_reset_after":4,"body_delay":0.5})", 10s,
        true, 200, "Recv failure" },
    FailureCase { "timeout_in_body", R"({"status":200,"body":"0123456789abcdef","body_delay_after":4,"body_delay":20})", 3s,
        true, 200, "timed out" },
    FailureCase { "error_body_cut_off", R"({"status":500,"body":"<html>Server Error</html>","body_cut_after":6})", 10s, true,
        500, "19 bytes remaining" },
};
INSTANTIATE_TEST_SUITE_P(Failures, FailureTest, testing::ValuesIn(failure_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, ServiceDownIsASendingError)
{
    service().down();
    // The address in the text is the parsed one: scheme lower-cased, root path added.
    auto outcome = make_client(5s, RedirectPolicy::Follow, {}).head_blocking("HTTPS://127.0.0.1:" + std::to_string(service().port()));
    service().up();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message(), "error sending request for url (" + service().origin() + "/)");
    EXPECT_THAT(outcome.error().detail, testing::HasSubstr("Failed to connect to 127.0.0.1"));
}

struct TlsCase {
    const char* name;
    const char* profile;
    // Files below the test's certificate directory; "system" for the
    // machine's bundle; null leaves the variable unset.
    const char* cert_file;
    const char* cert_dir;
    bool succeeds;
    const char* detail; // of a failure
};

class TlsTest : public HttpClientTest, public testing::WithParamInterface<TlsCase> { };

TEST_P(TlsTest, VerifiesPeerAndHostAgainstTheConfiguredCa)
{
    const auto& c = GetParam();
    auto place = [](const char* variable, const char* name, const char* system) {
        if (!name)
            unsetenv(variable);
        else
            setenv(variable, name == std::string_view("system") ? system : (service().cert_dir() + "/" + name).c_str(), 1);
    };
    place("SSL_CERT_FILE", c.cert_file, "/etc/ssl/certs/ca-certificates.crt");
    place("SSL_CERT_DIR", c.cert_dir, "/etc/ssl/certs");
    service().set_tls(c.profile);
    auto outcome = make_client(5s, RedirectPolicy::Follow, {}).head_blocking(service().origin());
    if (c.succeeds) {
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
        EXPECT_EQ(outcome->status, 200);
    } else {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().message(), "error sending request for url (" + service().origin() + "/)");
        EXPECT_THAT(outcome.error().detail, testing::HasSubstr(c.detail));
    }
}

constexpr std::array tls_cases {
    TlsCase { "trusted_by_cert_file", "trusted", "ca.pem", "system", true, "" },
    TlsCase { "trusted_by_cert_dir", "trusted", "untrusted-ca.pem", "certs", true, "" },
    TlsCase { "unknown_to_system_bundle", "trusted", "system", "system", false, "SSL certificate problem" },
    TlsCase { "variables_unset", "trusted", nullptr, nullptr, false, "SSL certificate problem" },
    TlsCase { "untrusted_issuer", "untrusted", "ca.pem", "certs", false, "SSL certificate problem" },
    TlsCase { "wrong_host_name", "wrong-host", "ca.pem", "certs", false, "host name" },
};
INSTANTIATE_TEST_SUITE_P(Trust, TlsTest, testing::ValuesIn(tls_cases),
    [](const auto& info) { return std::string(info.param.name); });

// Two calls, even through one client, reach the service over two connections.
TEST_F(HttpClientTest, NoConnectionReuse)
{
    auto client = make_client();
    ASSERT_TRUE(client.post_json_blocking(address(login_path), "{}").has_value());
    ASSERT_TRUE(client.post_json_blocking(address(login_path), "{}").has_value());
    ASSERT_TRUE(make_client().post_json_blocking(address(login_path), "{}").has_value());
    auto requests = service().requests();
    ASSERT_EQ(requests.size(), 3u);
    std::set<int> connections;
    for (const auto& request : requests)
        connections.insert(request.at("connection").get<int>());
    EXPECT_EQ(connections.size(), 3u);
}

struct BuilderCase {
    const char* name;
    const char* url;
    const char* header_name;
    const char* header_value;
};

class BuilderTest : public HttpClientTest, public testing::WithParamInterface<BuilderCase> { };

TEST_P(BuilderTest, FailsAsBuilderErrorWithoutAddress)
{
    const auto& c = GetParam();
    auto client = Client::build(ClientOptions { 5s, user_agent, { { c.header_name, c.header_value } }, RedirectPolicy::Follow });
    if (!client.has_value()) {
        EXPECT_EQ(client.error().message(), "builder error");
        return;
    }
    auto outcome = client->post_json_blocking(c.url, "{}");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message(), "builder error");
    EXPECT_TRUE(service().requests().empty());
}

constexpr std::array builder_cases {
    BuilderCase { "not_a_url", "not a url", "Accept", "application/json" },
    BuilderCase { "empty_url", "", "Accept", "application/json" },
    BuilderCase { "other_scheme", "ftp://127.0.0.1/", "Accept", "application/json" },
    BuilderCase { "port_out_of_range", "https://127.0.0.1:99999/", "Accept", "application/json" },
    BuilderCase { "relative", "/api/desktop/auth/login", "Accept", "application/json" },
    BuilderCase { "header_name_with_space", "https://127.0.0.1/", "Bad Name", "x" },
    BuilderCase { "header_value_with_line_break", "https://127.0.0.1/", "X-Test", "a\r\nInjected: yes" },
};
INSTANTIATE_TEST_SUITE_P(Builder, BuilderTest, testing::ValuesIn(builder_cases),
    [](const auto& info) { return std::string(info.param.name); });

struct ProxyCase {
    const char* name;
    // Variable and value; "A" and "B" stand for the two test proxies.
    std::vector<std::pair<const char*, const char*>> environment;
    const char* expected; // "A", "B" or "direct"
};

class ProxyTest : public HttpClientTest, public testing::WithParamInterface<ProxyCase> {
protected:
    static void SetUpTestSuite()
    {
        s_a = new tamsy::test::ConnectProxy;
        s_b = new tamsy::test::ConnectProxy;
    }
    static void TearDownTestSuite()
    {
        delete s_a;
        delete s_b;
    }
    static tamsy::test::ConnectProxy* s_a;
    static tamsy::test::ConnectProxy* s_b;
};

tamsy::test::ConnectProxy* ProxyTest::s_a = nullptr;
tamsy::test::ConnectProxy* ProxyTest::s_b = nullptr;

TEST_P(ProxyTest, FollowsTheEnvironmentRule)
{
    const auto& c = GetParam();
    s_a->clear();
    s_b->clear();
    for (auto [name, value] : c.environment) {
        std::string text = value == std::string_view("A") ? s_a->url() : value == std::string_view("B") ? s_b->url() : value;
        setenv(name, text.c_str(), 1);
    }
    auto outcome = make_client().post_json_blocking(address(login_path), "{}");
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, 200);

    auto a = s_a->log();
    auto b = s_b->log();
    std::string tunnel = "127.0.0.1:" + std::to_string(service().port());
    std::string expected = c.expected;
    EXPECT_EQ(a.size(), expected == "A" ? 1u : 0u);
    EXPECT_EQ(b.size(), expected == "B" ? 1u : 0u);
    for (const auto& log : { a, b }) {
        for (const auto& entry : log) {
            EXPECT_EQ(entry.at("method"), "CONNECT");
            EXPECT_EQ(entry.at("target"), tunnel);
        }
    }
}

const std::vector<ProxyCase> proxy_cases {
    { "none", {}, "direct" },
    { "https_upper", { { "HTTPS_PROXY", "A" } }, "A" },
    { "https_lower", { { "https_proxy", "A" } }, "A" },
    { "upper_before_lower", { { "HTTPS_PROXY", "A" }, { "https_proxy", "B" } }, "A" },
    { "empty_upper_counts_unset", { { "HTTPS_PROXY", "" }, { "https_proxy", "B" } }, "B" },
    { "all_upper", { { "ALL_PROXY", "A" } }, "A" },
    { "all_lower", { { "all_proxy", "A" } }, "A" },
    { "all_upper_before_lower", { { "ALL_PROXY", "A" }, { "all_proxy", "B" } }, "A" },
    { "https_before_all", { { "ALL_PROXY", "A" }, { "HTTPS_PROXY", "B" } }, "B" },
    { "http_proxy_not_for_https", { { "HTTP_PROXY", "A" }, { "http_proxy", "B" } }, "direct" },
    { "no_proxy_upper", { { "HTTPS_PROXY", "A" }, { "NO_PROXY", "127.0.0.1" } }, "direct" },
    { "no_proxy_lower", { { "HTTPS_PROXY", "A" }, { "no_proxy", "127.0.0.1" } }, "direct" },
    { "no_proxy_other_host", { { "HTTPS_PROXY", "A" }, { "NO_PROXY", "example.com" } }, "A" },
    { "cgi_https", { { "HTTPS_PROXY", "A" }, { "REQUEST_METHOD", "GET" } }, "direct" },
    { "cgi_all", { { "ALL_PROXY", "A" }, { "all_proxy", "B" }, { "REQUEST_METHOD", "" } }, "direct" },
};
INSTANTIATE_TEST_SUITE_P(Environment, ProxyTest, testing::ValuesIn(proxy_cases),
    [](const auto& info) { return std::string(info.param.name); });

// Every call is in flight at once: the service holds each answer until all
// 256 calls are inside it together, which calls queued behind one another
// could never reach.
TEST_F(HttpClientTest, ManyCallsRunSideBySide)
{
    constexpr int calls = 256;
    service().script(std::string("POST ") + login_path,
        json { { "hold_until_active", calls }, { "hold_timeout", 40 }, { "json", { { "message", "held" } } } });

    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    int ok = 0;
    std::set<std::thread::id> callback_threads;
    auto client = make_client(60s);
    for (int i = 0; i < calls; ++i) {
        client.post_json(address(login_path), "{}", [&](Outcome outcome) {
            std::lock_guard lock(mutex);
            ok += outcome.has_value() && outcome->status == 200 && outcome->body.has_value();
            callback_threads.insert(std::this_thread::get_id());
            ++done;
            finished.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done == calls; });
    }

    EXPECT_EQ(ok, calls);
    EXPECT_EQ(service().stats().at("max_concurrent").get<int>(), calls);
    // Completions come from the client's one I/O thread, not the caller.
    ASSERT_EQ(callback_threads.size(), 1u);
    EXPECT_NE(*callback_threads.begin(), std::this_thread::get_id());
}

// ---------------------------------------------------------------------------
// Redirects are judged by the address they lead to, which is then exactly the
// address requested.

// "{port}", "{other}" and "{http}" in a text stand for the service's port,
// the other server's port and the service's plain-HTTP port.
std::string with_ports(std::string text, uint16_t port, uint16_t other, uint16_t http)
{
    for (auto [name, value] : { std::pair { "{port}", port }, { "{other}", other }, { "{http}", http } }) {
        for (size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, std::string_view(name).size(), std::to_string(value));
    }
    return text;
}

const json no_connections = { { "https", 0 }, { "http", 0 } };

// A second server, with the service's own TLS material: a client that went
// there would be let in, so whatever it sent would show in its records.
class RedirectTargetTest : public HttpClientTest {
protected:
    void SetUp() override
    {
        HttpClientTest::SetUp();
        other().reset();
    }
    static FakeService& other()
    {
        static FakeService shared({ .cert_dir = service().cert_dir() });
        return shared;
    }
    static std::string expand(const char* text)
    {
        return with_ports(text, service().port(), other().port(), service().http_port());
    }
};

enum class Hop : uint8_t { Followed, NotFollowed, Fails };
enum class Lands : uint8_t { Nowhere, Service, PlainService, Other };

struct LocationCase {
    const char* name;
    const char* location; // with the placeholders of with_ports
    RedirectPolicy policy;
    Hop expected;
    // Followed: the address of the second request; Fails: the address the
    // failure names.
    const char* address;
    Lands lands;
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class RedirectLocationTest : public RedirectTargetTest, public testing::WithParamInterface<LocationCase> { };

// A 307 from the login path with the row's Location: where the POST (and the
// password in it) goes next, if anywhere.
TEST_P(RedirectLocationTest, GoesOnlyWhereThePolicyAllows)
{
    const auto& c = GetParam();
    const std::string body = R"({"email":"a","password":"secret"})";
    service().script(std::string("POST ") + login_path,
        json { { "status", 307 }, { "headers", json::array({ json::array({ "Location", expand(c.location) }) }) }, { "json", { { "message", "moved" } } } });
    auto outcome = make_client(10s, c.policy).post_json_blocking(address(login_path), body);

    json here = service().requests();
    json there = other().requests();
    switch (c.expected) {
    case Hop::NotFollowed:
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
        EXPECT_EQ(outcome->status, 307);
        EXPECT_EQ(outcome->url, address(login_path));
        ASSERT_TRUE(outcome->body.has_value());
        EXPECT_EQ(outcome->body.value(), R"({"message":"moved"})");
        break;
    case Hop::Fails:
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().kind, ErrorKind::Redirect);
        EXPECT_EQ(outcome.error().message(), "error following redirect for url (" + expand(c.address) + ")");
        break;
    case Hop::Followed:
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
        EXPECT_EQ(outcome->url, expand(c.address));
        break;
    }
    // The first request, and at most the one hop the row allows.
    ASSERT_GE(here.size(), 1u);
    EXPECT_EQ(here[0].at("target"), login_path);
    size_t expected_here = 1 + (c.lands == Lands::Service || c.lands == Lands::PlainService);
    EXPECT_EQ(here.size(), expected_here) << here.dump();
    EXPECT_EQ(there.size(), c.lands == Lands::Other ? 1u : 0u) << there.dump();
    const json& landed = c.lands == Lands::Other ? there : here;
    // The hop is the last request where it landed (the counts above tell
    // whether it is there at all).
    if (c.lands != Lands::Nowhere && !landed.empty() && (c.lands == Lands::Other || landed.size() == 2)) {
        const json& hop = landed.back();
        EXPECT_EQ(hop.at("scheme"), c.lands == Lands::PlainService ? "http" : "https");
        EXPECT_EQ(hop.at("method"), "POST");
        EXPECT_EQ(hop.at("body"), body);
    }
    // Nowhere else was even connected to.
    EXPECT_EQ(service().stats().at("accepted"),
        (json { { "https", 1 + (c.lands == Lands::Service) }, { "http", c.lands == Lands::PlainService ? 1 : 0 } }));
    if (c.lands != Lands::Other) {
        EXPECT_EQ(other().stats().at("accepted"), no_connections);
    }
}

const LocationCase location_cases[] = {
    // Within the origin, however the address is spelled.
    { "same_origin_absolute", "https://127.0.0.1:{port}/landed", RedirectPolicy::SameOrigin, Hop::Followed,
        "https://127.0.0.1:{port}/landed", Lands::Service },
    { "same_origin_path", "/landed?x=1", RedirectPolicy::SameOrigin, Hop::Followed, "https://127.0.0.1:{port}/landed?x=1",
        Lands::Service },
    { "same_origin_dot_segments", "../../landed", RedirectPolicy::SameOrigin, Hop::Followed, "https://127.0.0.1:{port}/api/landed",
        Lands::Service },
    { "same_origin_spelled_oddly", "HTTPS://0x7f.0.0.1:{port}/landed", RedirectPolicy::SameOrigin, Hop::Followed,
        "https://127.0.0.1:{port}/landed", Lands::Service },
    // Anywhere else: not followed, whatever the spelling.
    { "other_origin", "https://localhost:{other}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "", Lands::Nowhere },
    { "same_host_other_port", "https://127.0.0.1:{other}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "",
        Lands::Nowhere },
    { "same_server_other_host_name", "https://localhost:{port}/landed", RedirectPolicy::SameOrigin, Hop::NotFollowed, "",
        Lands::Nowhere },
    { "plain_http_same_host", "http://127.0.0.1:{http}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "",
        Lands::Nowhere },
    { "plain_http_same_port", "http://127.0.0.1:{port}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "",
        Lands::Nowhere },
    { "scheme_relative", "//localhost:{other}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "", Lands::Nowhere },
    { "backslash_after_scheme", "https:/\\localhost:{other}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "",
        Lands::Nowhere },
    { "backslash_path", "/\\localhost:{other}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "", Lands::Nowhere },
    { "tab_inside_scheme", "htt\tps://localhost:{other}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "",
        Lands::Nowhere },
    { "leading_white_space", " \t//localhost:{other}/steal", RedirectPolicy::SameOrigin, Hop::NotFollowed, "",
        Lands::Nowhere },
    { "service_as_user_info", "https://127.0.0.1:{port}@localhost:{other}/steal", RedirectPolicy::SameOrigin,
        Hop::NotFollowed, "", Lands::Nowhere },
    { "empty_location", "", RedirectPolicy::SameOrigin, Hop::NotFollowed, "", Lands::Nowhere },
    // A Location that leads nowhere the client goes fails, whatever the policy.
    { "does_not_parse", "https://[::1/steal", RedirectPolicy::SameOrigin, Hop::Fails,
        "https://127.0.0.1:{port}/api/desktop/auth/login", Lands::Nowhere },
    { "other_scheme", "ftp://127.0.0.1:{port}/steal", RedirectPolicy::SameOrigin, Hop::Fails, "ftp://127.0.0.1:{port}/steal",
        Lands::Nowhere },
    { "other_scheme_followed_policy", "ftp://127.0.0.1:{port}/steal", RedirectPolicy::Follow, Hop::Fails,
        "ftp://127.0.0.1:{port}/steal", Lands::Nowhere },
    // The other policies do go elsewhere: the other server would see it.
    { "follow_other_origin", "https://localhost:{other}/steal", RedirectPolicy::Follow, Hop::Followed,
        "https://localhost:{other}/steal", Lands::Other },
    { "follow_plain_http", "http://127.0.0.1:{http}/steal", RedirectPolicy::Follow, Hop::Followed,
        "http://127.0.0.1:{http}/steal", Lands::PlainService },
    { "https_only_other_origin", "//localhost:{other}/steal", RedirectPolicy::HttpsOnly, Hop::Followed,
        "https://localhost:{other}/steal", Lands::Other },
    { "https_only_plain_http", "http://127.0.0.1:{http}/steal", RedirectPolicy::HttpsOnly, Hop::Fails,
        "http://127.0.0.1:{http}/steal", Lands::Nowhere },
};
INSTANTIATE_TEST_SUITE_P(Locations, RedirectLocationTest, testing::ValuesIn(location_cases),
    [](const auto& info) { return std::string(info.param.name); });

struct MethodCase {
    const char* name;
    const char* method;
    int status;
    const char* method_after;
    bool body_kept;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class RedirectMethodTest : public HttpClientTest, public testing::WithParamInterface<MethodCase> { };

// libcurl's rules, hop by hop: a POST becomes a GET without body after 301,
// 302 and 303 and is repeated after the others; HEAD stays HEAD. Every hop
// carries the first request's headers.
TEST_P(RedirectMethodTest, ChangesTheMethodByTheStatus)
{
    const auto& c = GetParam();
    const bool head = c.method == std::string_view("HEAD");
    const std::string path = head ? "/" : login_path;
    service().script(std::string(c.method) + " " + path, json { { "redirect_hops", 1 }, { "redirect_status", c.status } });
    auto client = make_client(10s, RedirectPolicy::SameOrigin);
    auto outcome = head ? client.head_blocking(address(path)) : client.post_json_blocking(address(path), R"({"email":"a"})");
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, 200);

    json requests = service().requests();
    ASSERT_EQ(requests.size(), 2u);
    const json& hop = requests[1];
    EXPECT_EQ(hop.at("method"), c.method_after);
    EXPECT_EQ(hop.at("body"), c.body_kept ? R"({"email":"a"})" : "");
    EXPECT_NE(hop.at("connection"), requests[0].at("connection"));
    auto without_length = [](const json& request) {
        json kept = json::array();
        for (const auto& header : request.at("headers")) {
            if (header.at(0) != "Content-Length")
                kept.push_back(header);
        }
        return kept;
    };
    EXPECT_EQ(without_length(hop), without_length(requests[0]));
    EXPECT_EQ(header_values(hop, "Content-Length").size(), c.body_kept ? 1u : 0u);
}

constexpr MethodCase method_cases[] = {
    { "post_301", "POST", 301, "GET", false },
    { "post_302", "POST", 302, "GET", false },
    { "post_303", "POST", 303, "GET", false },
    { "post_307", "POST", 307, "POST", true },
    { "post_308", "POST", 308, "POST", true },
    { "post_300", "POST", 300, "POST", true },
    { "head_301", "HEAD", 301, "HEAD", false },
    { "head_303", "HEAD", 303, "HEAD", false },
    { "head_307", "HEAD", 307, "HEAD", false },
    { "head_308", "HEAD", 308, "HEAD", false },
};
INSTANTIATE_TEST_SUITE_P(Statuses, RedirectMethodTest, testing::ValuesIn(method_cases),
    [](const auto& info) { return std::string(info.param.name); });

// Three hops of a second each never fit in a timeout of two and a half,
// although each hop alone would: the timeout is the whole exchange's.
TEST_F(HttpClientTest, OneTimeoutCoversEveryHop)
{
    service().script(json {
        { "POST /a", { { "delay_head", 1 }, { "status", 307 }, { "headers", json::array({ json::array({ "Location", "/b" }) }) } } },
        { "POST /b", { { "delay_head", 1 }, { "status", 307 }, { "headers", json::array({ json::array({ "Location", "/c" }) }) } } },
        { "POST /c", { { "delay_head", 1 }, { "status", 200 }, { "body", "arrived" } } },
    });
    auto outcome = make_client(2500ms, RedirectPolicy::SameOrigin).post_json_blocking(address("/a"), "{}");
    ASSERT_FALSE(outcome.has_value()) << outcome->body.value();
    EXPECT_EQ(outcome.error().kind, ErrorKind::Request);
    // Named by the address that was asked for, not the hop that timed out.
    EXPECT_EQ(outcome.error().message(), "error sending request for url (" + address("/a") + ")");
}

// ---------------------------------------------------------------------------
// The body limit.

TEST(HttpErrorText, NamesTheBodyLimit)
{
    auto text = [](std::size_t limit) { return tamsy::http::Error { ErrorKind::Decode, std::nullopt, {}, limit }.message(); };
    EXPECT_EQ(text(1048576), "error decoding response body: the answer is larger than the limit of 1 MiB (1048576 bytes)");
    EXPECT_EQ(text(65536), "error decoding response body: the answer is larger than the limit of 64 KiB (65536 bytes)");
    EXPECT_EQ(text(1000), "error decoding response body: the answer is larger than the limit of 1000 bytes");
    EXPECT_EQ(text(1), "error decoding response body: the answer is larger than the limit of 1 byte");
}

struct LimitCase {
    const char* name;
    json answer;
    std::optional<size_t> limit;
    // The body read, when it is read whole.
    std::optional<size_t> reads;
    // So large that the service can only have stopped sending because the
    // client dropped the connection.
    bool dropped_mid_answer;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class BodyLimitTest : public HttpClientTest, public testing::WithParamInterface<LimitCase> { };

// Up to the limit a body reads whole; past it reading stops there and the
// connection is dropped, long before the timeout.
TEST_P(BodyLimitTest, ReadsUpToTheLimitAndNotAByteMore)
{
    const auto& c = GetParam();
    service().script(std::string("POST ") + login_path, c.answer);
    constexpr auto timeout = 20s;
    auto client = Client::build(ClientOptions { timeout, user_agent, account_headers, RedirectPolicy::SameOrigin, c.limit });
    ASSERT_TRUE(client.has_value());
    auto started = std::chrono::steady_clock::now();
    auto outcome = client->post_json_blocking(address(login_path), "{}");
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->status, c.answer.value("status", 200));
    if (c.reads) {
        ASSERT_TRUE(outcome->body.has_value()) << outcome->body.error().message();
        EXPECT_EQ(outcome->body.value().size(), *c.reads);
        EXPECT_EQ(outcome->body.value().find_first_not_of('x'), std::string::npos);
        EXPECT_EQ(service().answer_ended(0).at("ended"), "complete");
        return;
    }
    ASSERT_FALSE(outcome->body.has_value());
    EXPECT_EQ(outcome->body.error().kind, ErrorKind::Decode);
    EXPECT_EQ(outcome->body.error().body_limit, c.limit);
    EXPECT_EQ(outcome->body.error().message(),
        "error decoding response body: the answer is larger than the limit of 64 KiB (65536 bytes)");
    // A body the client kept reading would take the whole timeout or fail
    // otherwise; half of it leaves a busy machine ample room.
    EXPECT_LT(took, timeout / 2);
    if (c.dropped_mid_answer) {
        json record = service().answer_ended(0);
        EXPECT_EQ(record.at("ended"), "broken") << record.at("sent");
    }
}

constexpr size_t kib64 = 64 * 1024;

const LimitCase limit_cases[] = {
    { "exactly_the_limit", { { "body_size", kib64 } }, kib64, kib64, false },
    { "exactly_the_limit_chunked", { { "body_size", kib64 }, { "chunked", true } }, kib64, kib64, false },
    { "one_byte_over", { { "body_size", kib64 + 1 } }, kib64, std::nullopt, false },
    { "one_byte_over_chunked", { { "body_size", kib64 + 1 }, { "chunked", true } }, kib64, std::nullopt, false },
    { "endless", { { "body_endless", true } }, kib64, std::nullopt, true },
    { "gibibyte_announced", { { "body_size", 1 << 30 } }, kib64, std::nullopt, true },
    { "error_status_over", { { "status", 500 }, { "body_size", 256 << 20 } }, kib64, std::nullopt, true },
    { "no_limit_reads_it_all", { { "body_size", 4 << 20 } }, std::nullopt, 4 << 20, false },
};
INSTANTIATE_TEST_SUITE_P(Bodies, BodyLimitTest, testing::ValuesIn(limit_cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
