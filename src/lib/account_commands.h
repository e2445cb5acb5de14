#pragma once

// The four account commands: each posts one of the sign-in page's forms to
// the service's desktop authentication API and answers with the service's
// success record or a DesktopApiError. Every call builds its own HTTP client;
// nothing passes from one call to the next, and no call blocks a thread while
// it waits for the network.

#include "platform/base/result.h"
#include "platform/http/http_client.h"
#include "platform/runtime/runtime.h"
#include "src/lib/answer_reader.h"
#include "src/lib/record_writers.h"
#include "src/lib/service_records.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tamsy_corvel_desktop_lib {

inline constexpr std::string_view desktop_user_agent = "TamsyCorvel Desktop";
inline constexpr std::string_view desktop_auth_path = "/api/desktop/auth";
inline constexpr std::chrono::seconds account_call_timeout { 20 };
// The most bytes of an answer body that an account call reads; a larger
// answer fails the call.
inline constexpr std::size_t account_answer_limit = 1024 * 1024;

// Where and how long a service call goes: the base text that paths are
// appended to, and the total timeout of the exchange. The commands use the
// service origin with their fixed timeout; tests pass a loopback base and a
// shorter timeout through the same code.
struct ServiceEndpoint {
    std::string base_url;
    std::chrono::milliseconds timeout;
};

// app_base_url() with the 20-second timeout of the account calls.
ServiceEndpoint account_endpoint();

// Accept, Content-Type and X-Requested-With, in this order.
tamsy::http::Headers default_headers();

template<typename Success>
using CommandResult = tamsy::Result<Success, DesktopApiError>;

// Receives the outcome of a command, once, on a runtime worker thread.
template<typename Success>
using CommandCompletion = std::function<void(CommandResult<Success>)>;

namespace account_detail {

// The body of a 2xx answer, or the DesktopApiError the call ends with.
using PostOutcome = tamsy::Result<std::string, DesktopApiError>;

// Sends `body` as a POST to the endpoint's base, desktop_auth_path and
// `endpoint_path`; `done` runs on a runtime worker thread.
void post_json_text(const ServiceEndpoint& endpoint, std::string_view endpoint_path, std::string body,
    std::function<void(PostOutcome)> done);

// The failure of a 2xx answer whose body does not decode.
DesktopApiError decode_failure();

} // namespace account_detail

// Posts `payload` as compact JSON to `endpoint_path` under the desktop
// authentication API of `endpoint`, and decodes a 2xx answer as Success.
template<typename Success, typename Payload>
void post_json(const ServiceEndpoint& endpoint, std::string_view endpoint_path, const Payload& payload,
    CommandCompletion<Success> done)
{
    account_detail::post_json_text(endpoint, endpoint_path, to_json_text(payload),
        [done = std::move(done)](account_detail::PostOutcome outcome) {
            if (!outcome) {
                done(tamsy::unexpected(std::move(outcome).error()));
                return;
            }
            const std::string body = std::move(outcome).value();
            auto record = read_answer<Success>(body);
            if (!record) {
                done(tamsy::unexpected(account_detail::decode_failure()));
                return;
            }
            done(std::move(record).value());
        });
}

void desktop_login(LoginPayload payload, CommandCompletion<HandoffResponse> done);
void desktop_register(RegisterPayload payload, CommandCompletion<HandoffResponse> done);
void desktop_forgot_password(ForgotPasswordPayload payload, CommandCompletion<MessageResponse> done);
void desktop_reset_password(ResetPasswordPayload payload, CommandCompletion<HandoffResponse> done);

// The same commands against another endpoint (tests).
void desktop_login(const ServiceEndpoint& endpoint, LoginPayload payload, CommandCompletion<HandoffResponse> done);
void desktop_register(const ServiceEndpoint& endpoint, RegisterPayload payload, CommandCompletion<HandoffResponse> done);
void desktop_forgot_password(
    const ServiceEndpoint& endpoint, ForgotPasswordPayload payload, CommandCompletion<MessageResponse> done);
void desktop_reset_password(
    const ServiceEndpoint& endpoint, ResetPasswordPayload payload, CommandCompletion<HandoffResponse> done);

} // namespace tamsy_corvel_desktop_lib
