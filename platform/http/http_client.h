#pragma once

// HTTP client over libcurl (OpenSSL). A Client is built per call and holds
// only settings; every request gets a fresh connection, and nothing (DNS
// answers, TLS sessions, cookies, connections) passes from one request to the
// next.
//
// Every request in flight is driven by one curl multi loop on an I/O thread of
// this layer's own, started on first use: requests never wait behind one
// another, whatever thread count the caller has. Completion callbacks run on
// that I/O thread; they must return quickly and never block: hand the result
// on to a task of the async runtime (tamsy::runtime::spawn). Not to a GLib
// main context from here: the thread has no main context of its own, so
// g_main_context_invoke_full could run the callback at once, on this thread.
//
//   tamsy::http::global_init();                       // once, in main, before any thread
//   auto client = tamsy::http::Client::build({ .timeout = std::chrono::seconds(20),
//       .user_agent = "TamsyCorvel Desktop", .default_headers = headers,
//       .redirects = tamsy::http::RedirectPolicy::SameOrigin, .body_limit = 1 << 20 });
//   client->post_json(address, body, [](tamsy::http::Outcome outcome) { ... });

#include "platform/base/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsy::http {

// Initialises libcurl once for the process. Call it from main (and from test
// mains) before any other thread starts; later calls do nothing.
void global_init();

enum class ErrorKind : uint8_t {
    Builder,  // "builder error": the client or the request could not be built
    Request,  // "error sending request": no answer head arrived
    Redirect, // "error following redirect": too many redirects, a Location that does not parse or
              // leads to another scheme, or one the policy refuses
    Decode,   // "error decoding response body": the body could not be read to its end
};

// A failure of the client. The text never carries the underlying cause;
// `detail` does, for whoever needs to know more than the kind.
struct Error {
    ErrorKind kind;
    // The request address the failure is tied to (sending and redirect
    // failures), as it was requested or, for a redirect, where it led.
    std::optional<std::string> url;
    // libcurl's own words for the failure ("Failed to connect to ...");
    // empty when there is nothing more to say than the kind.
    std::string detail {};
    // Set when the body was refused for passing the client's body limit,
    // which the text then names.
    std::optional<std::size_t> body_limit {};

    // "error sending request for url (https://host/path)", "builder error",
    // "error decoding response body: the answer is larger than the limit of
    // 1 MiB (1048576 bytes)", ...
    std::string message() const;
};

// Header name and value, sent in this order.
using Headers = std::vector<std::pair<std::string, std::string>>;

// Redirects are followed by the client itself, one fresh connection per hop,
// and each is judged on the address it resolves to (WHATWG URL parsing
// against the address that answered), which is exactly the address that is
// requested next. Whatever the policy: at most 10 hops, only to http or
// https, and a Location that does not parse fails as a redirect error.
// POST becomes GET without body after 301, 302 and 303, and stays POST with
// its body after the others; HEAD stays HEAD. The timeout covers all hops.
enum class RedirectPolicy : uint8_t {
    Follow,     // to http or https
    HttpsOnly,  // one that leaves https fails as a redirect error
    // Only within the origin of the requested address (scheme, host and
    // port, an absent port being the scheme's default). A redirect anywhere
    // else is not followed: its answer is the final one, body and all, and
    // nothing is sent to the other origin.
    SameOrigin,
};

struct ClientOptions {
    // The whole exchange: connecting, sending, the answer's head and its body.
    std::chrono::milliseconds timeout { std::chrono::seconds(30) };
    std::string user_agent;
    // Sent with every request; a header the request sets itself (Content-Type
    // of post_json) replaces the default of the same name.
    Headers default_headers;
    RedirectPolicy redirects { RedirectPolicy::Follow };
    // The most bytes of an answer body that are read. Past it the transfer
    // stops at once, its connection is dropped and the body is a Decode
    // error naming the limit. Unset: no limit.
    std::optional<std::size_t> body_limit {};
};

// An answer whose head arrived.
struct Response {
    // Status of the final answer, after the redirects that were followed.
    uint16_t status { 0 };
    // Address of the final answer, as it was requested.
    std::string url;
    // The whole body, or a Decode error when it could not be read to its end
    // (the timeout ran out, the connection broke while reading it, or it
    // passed the body limit). Empty for HEAD, whatever the server sent.
    Result<std::string, Error> body { std::string() };
};

// No answer head (Builder, Request or Redirect error), or the answer.
using Outcome = Result<Response, Error>;

// Runs on the HTTP I/O thread (or, for a request that cannot be built, on the
// calling thread before post_json/head return).
using Completion = std::function<void(Outcome)>;

class Client {
public:
    // Checks the settings (header names and values) and takes the proxy and
    // CA settings from the environment now, on the calling thread:
    // SSL_CERT_FILE / SSL_CERT_DIR replace the system bundle when set;
    // proxies from ALL_PROXY, HTTP_PROXY, HTTPS_PROXY and NO_PROXY (upper
    // case first, then lower case), none at all when REQUEST_METHOD is set.
    static Result<Client, Error> build(ClientOptions options);

    // POST with a JSON body (Content-Type: application/json).
    void post_json(std::string_view url, std::string body, Completion done) const;
    // HEAD; the answer has no body.
    void head(std::string_view url, Completion done) const;

    // Blocking forms for tests and tools: send and wait for the outcome.
    Outcome post_json_blocking(std::string_view url, std::string body) const;
    Outcome head_blocking(std::string_view url) const;

    struct Settings;

private:
    explicit Client(std::shared_ptr<const Settings> settings)
        : m_settings(std::move(settings))
    {
    }
    std::shared_ptr<const Settings> m_settings;
};

} // namespace tamsy::http
