/*
 * Posts the account forms to the service and turns each HTTP exchange into either the answer body
 * or a DesktopApiError. post_json_text builds a fresh client for every call, joins the endpoint
 * base, desktop_auth_path and the command's path, and posts. The completion arrives on the HTTP
 * I/O thread and is handed to a runtime worker, where outcome_of_answer sorts it into success or
 * failure. The four commands differ only in path and success record, and each has an overload that
 * uses account_endpoint().
 */
#include "src/lib/account_commands.h"

#include "src/lib/desktop_api_error.h"
#include "src/lib/url_model.h"

namespace tamsy_corvel_desktop_lib {

namespace http = tamsy::http;

ServiceEndpoint account_endpoint()
{
    return { app_base_url(), account_call_timeout };
}

// Returned by value on each call, so every client built gets the same three headers in the order
// the header declares.
http::Headers default_headers()
{
    return {
        { "Accept", "application/json" },
        { "Content-Type", "application/json" },
        { "X-Requested-With", "XMLHttpRequest" },
    };
}

namespace account_detail {

DesktopApiError decode_failure()
{
    // Reuses the HTTP layer's own Decode text, so a 2xx body that does not match the record reads
    // like any other decode failure of the client.
    return desktop_api_error_from_client_failure(http::Error { http::ErrorKind::Decode, std::nullopt }.message());
}

namespace {

// Runs on a runtime worker thread.
PostOutcome outcome_of_answer(http::Outcome outcome)
{
    // No answer at all (connection, timeout) goes through the same client-failure mapping as a
    // client that could not be built.
    if (!outcome)
        return tamsy::unexpected(desktop_api_error_from_client_failure(outcome.error().message()));
    http::Response& response = *outcome;
    // Only 2xx counts as success: 201 hands its body on, while 422 or 500 become error answers
    // carrying their status.
    if (response.status >= 200 && response.status <= 299) {
        // The body's own failure: the kind's text, and the limit when it was
        // passed.
        if (!response.body)
            return tamsy::unexpected(desktop_api_error_from_client_failure(response.body.error().message()));
        return std::move(response.body).value();
    }
    // An error answer whose body could not be read still reports its status, with no body for the
    // error to draw from.
    if (!response.body)
        return tamsy::unexpected(desktop_api_error_from_error_answer(response.status, std::nullopt));
    return tamsy::unexpected(desktop_api_error_from_error_answer(response.status, *response.body));
}

} // namespace

void post_json_text(const ServiceEndpoint& endpoint, std::string_view endpoint_path, std::string body,
    std::function<void(PostOutcome)> done)
{
    auto client = http::Client::build({
        .timeout = endpoint.timeout,
        .user_agent = std::string(desktop_user_agent),
        .default_headers = default_headers(),
        // The body carries a password: no redirect may send it anywhere but
        // the service itself.
        .redirects = http::RedirectPolicy::SameOrigin,
        // A service that answers without end must not take the memory with it.
        .body_limit = account_answer_limit,
    });
    if (!client) {
        // Even a failed build answers through a worker, so `done` runs on a runtime worker as the
        // header promises, never inside this call.
        tamsy::runtime::spawn([done = std::move(done), error = client.error()] {
            done(tamsy::unexpected(desktop_api_error_from_client_failure(error.message())));
        });
        return;
    }
    // Plain concatenation: base B with "/login" gives B + "/api/desktop/auth/login", so B is
    // expected to carry no trailing slash.
    std::string address = endpoint.base_url;
    address += desktop_auth_path;
    address += endpoint_path;
    // The completion comes on the HTTP I/O thread, which must not be held up:
    // the answer is read and handed on from a worker.
    client->post_json(address, std::move(body), [done = std::move(done)](http::Outcome outcome) {
        // The outcome is moved into the task, and outcome_of_answer runs there, off the I/O
        // thread.
        tamsy::runtime::spawn([done, outcome = std::move(outcome)]() mutable {
            done(outcome_of_answer(std::move(outcome)));
        });
    });
}

} // namespace account_detail

// Login, register and reset answer with a HandoffResponse; forgot-password answers with a
// MessageResponse.
void desktop_login(const ServiceEndpoint& endpoint, LoginPayload payload, CommandCompletion<HandoffResponse> done)
{
    post_json<HandoffResponse>(endpoint, "/login", payload, std::move(done));
}

void desktop_register(const ServiceEndpoint& endpoint, RegisterPayload payload, CommandCompletion<HandoffResponse> done)
{
    post_json<HandoffResponse>(endpoint, "/register", payload, std::move(done));
}

void desktop_forgot_password(
    const ServiceEndpoint& endpoint, ForgotPasswordPayload payload, CommandCompletion<MessageResponse> done)
{
    post_json<MessageResponse>(endpoint, "/forgot-password", payload, std::move(done));
}

void desktop_reset_password(
    const ServiceEndpoint& endpoint, ResetPasswordPayload payload, CommandCompletion<HandoffResponse> done)
{
    post_json<HandoffResponse>(endpoint, "/reset-password", payload, std::move(done));
}

// These overloads use the service origin with the 20-second account timeout.
void desktop_login(LoginPayload payload, CommandCompletion<HandoffResponse> done)
{
    desktop_login(account_endpoint(), std::move(payload), std::move(done));
}

void desktop_register(RegisterPayload payload, CommandCompletion<HandoffResponse> done)
{
    desktop_register(account_endpoint(), std::move(payload), std::move(done));
}

void desktop_forgot_password(ForgotPasswordPayload payload, CommandCompletion<MessageResponse> done)
{
    desktop_forgot_password(account_endpoint(), std::move(payload), std::move(done));
}

void desktop_reset_password(ResetPasswordPayload payload, CommandCompletion<HandoffResponse> done)
{
    desktop_reset_password(account_endpoint(), std::move(payload), std::move(done));
}

} // namespace tamsy_corvel_desktop_lib
