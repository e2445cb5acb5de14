#include "src/lib/command_dispatch.h"

#include "platform/runtime/runtime.h"
#include "src/lib/account_commands.h"
#include "src/lib/connectivity.h"
#include "src/lib/payload_reader.h"
#include "src/lib/projection_window.h"
#include "src/lib/record_writers.h"
#include "src/lib/service_records.h"
#include "src/lib/window_commands.h"

#include <array>
#include <memory>

namespace tamsy_corvel_desktop_lib {

using nlohmann::json;
using tamsy::unexpected;
using tamsy::webview::Invocation;

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail)
{
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return text;
}

std::string missing_key_text(std::string_view command, std::string_view key)
{
    std::string text = "command ";
    text.append(command).append(" missing required key ").append(key);
    return text;
}

tamsy::Result<const json*, std::string> take_value(const json& args, std::string_view command, std::string_view key)
{
    auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end())
        return unexpected(invalid_args_text(key, command, missing_key_text(command, key)));
    return &*it;
}

tamsy::Result<std::string, std::string> take_text(const json& args, std::string_view command, std::string_view key)
{
    auto value = take_value(args, command, key);
    if (!value)
        return unexpected(value.error());
    if (!(*value)->is_string())
        return unexpected(invalid_args_text(key, command, invalid_type(**value, "a string")));
    return (*value)->get<std::string>();
}

tamsy::Result<std::optional<std::string>, std::string> take_optional_text(
    const json& args, std::string_view command, std::string_view key)
{
    auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return unexpected(invalid_args_text(key, command, invalid_type(*it, "a string")));
    return std::optional<std::string>(it->get<std::string>());
}

namespace {

// Window commands answer null, or the error object.
void answer(Invocation& invocation, const tamsy::Result<tamsy::Ok, DesktopApiError>& outcome)
{
    if (outcome)
        invocation.responder.resolve_json("null");
    else
        invocation.responder.reject_json(to_json_text(outcome.error()));
}

// Settles a service command's promise from its completion, on whichever
// worker finishes it.
template<typename Success>
auto settle_with(std::shared_ptr<Invocation> invocation)
{
    return [invocation](tamsy::Result<Success, DesktopApiError> outcome) {
        if (outcome)
            invocation->responder.resolve_json(to_json_text(*outcome));
        else
            invocation->responder.reject_json(to_json_text(outcome.error()));
    };
}

// Runs on a worker: the payload is taken here, not on the UI thread.
template<typename Payload, typename Command>
void run_payload_command(std::shared_ptr<Invocation> invocation, Command command)
{
    const std::string& name = invocation->command;
    auto value = take_value(invocation->args, name, "payload");
    if (!value) {
        invocation->responder.reject_text(value.error());
        return;
    }
    auto payload = read_payload<Payload>(**value);
    if (!payload) {
        invocation->responder.reject_text(invalid_args_text("payload", name, payload.error()));
        return;
    }
    command(std::move(*payload), invocation);
}

bool dispatch_window_command(Invocation& invocation)
{
    const std::string& name = invocation.command;
    if (name == "open_handoff") {
        auto handoff_url = take_text(invocation.args, name, "handoffUrl");
        if (!handoff_url) {
            invocation.responder.reject_text(handoff_url.error());
            return true;
        }
        answer(invocation, open_handoff(invocation.window, *handoff_url));
        return true;
    }
    if (name == "open_dashboard") {
        auto return_to = take_optional_text(invocation.args, name, "returnTo");
        if (!return_to) {
            invocation.responder.reject_text(return_to.error());
            return true;
        }
        answer(invocation, open_dashboard(invocation.window, *return_to));
        return true;
    }
    if (name == "open_projection_window") {
        auto projection_url = take_text(invocation.args, name, "projectionUrl");
        if (!projection_url) {
            invocation.responder.reject_text(projection_url.error());
            return true;
        }
        answer(invocation, open_projection_window(invocation.app, invocation.window, *projection_url));
        return true;
    }
    return false;
}

constexpr std::array<std::string_view, 5> service_commands {
    "desktop_login",
    "desktop_register",
    "desktop_forgot_password",
    "desktop_reset_password",
    "desktop_check_connectivity",
};

// Runs on a worker.
void run_service_command(std::shared_ptr<Invocation> invocation)
{
    const std::string& name = invocation->command;
    if (name == "desktop_login") {
        run_payload_command<LoginPayload>(invocation, [](LoginPayload payload, auto invocation) {
            desktop_login(std::move(payload), settle_with<HandoffResponse>(invocation));
        });
        return;
    }
    if (name == "desktop_register") {
        run_payload_command<RegisterPayload>(invocation, [](RegisterPayload payload, auto invocation) {
            desktop_register(std::move(payload), settle_with<HandoffResponse>(invocation));
        });
        return;
    }
    if (name == "desktop_forgot_password") {
        run_payload_command<ForgotPasswordPayload>(invocation, [](ForgotPasswordPayload payload, auto invocation) {
            desktop_forgot_password(std::move(payload), settle_with<MessageResponse>(invocation));
        });
        return;
    }
    if (name == "desktop_reset_password") {
        run_payload_command<ResetPasswordPayload>(invocation, [](ResetPasswordPayload payload, auto invocation) {
            desktop_reset_password(std::move(payload), settle_with<HandoffResponse>(invocation));
        });
        return;
    }
    if (name == "desktop_check_connectivity") {
        // The check never fails: unreachable is an answer too.
        desktop_check_connectivity([invocation](ConnectivityResponse response) {
            invocation->responder.resolve_json(to_json_text(response));
        });
        return;
    }
}

} // namespace

bool dispatch_command(Invocation& invocation)
{
    if (dispatch_window_command(invocation))
        return true;
    for (auto name : service_commands) {
        if (invocation.command == name) {
            // Moved whole and unread: the task takes the arguments itself.
            auto moved = std::make_shared<Invocation>(std::move(invocation));
            tamsy::runtime::spawn([moved]() { run_service_command(moved); });
            return true;
        }
    }
    return false;
}

} // namespace tamsy_corvel_desktop_lib
