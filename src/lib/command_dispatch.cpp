/*
 * Turns a webview invocation into one of eight commands from a single table, takes its arguments
 * with fixed rejection texts, and settles its promise. Window commands run on the UI thread and
 * answer at once with null or the error object. Service commands are moved whole into a runtime
 * task that reads the payload there and settles through settle_with when the command completes.
 * find_command is the one lookup behind both dispatches and dispatch_command, so the two agree on
 * every name.
 */
#include "src/lib/command_dispatch.h"

#include "manifest/command_names.h"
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
#include <utility>

namespace tamsy_corvel_desktop_lib {

using nlohmann::json;
using tamsy::unexpected;
using tamsy::webview::Invocation;

// Example: key "payload", command "desktop_login", detail "x" gives "invalid args `payload` for
// command `desktop_login`: x".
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

// Args that are not an object (array, null, string) count as a missing key. The rejection nests
// missing_key_text inside invalid_args_text, naming the command twice. The returned pointer points
// into args and is usable only while args lives unchanged.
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
    // A present value of another type, null included, is a type error rather than a missing key;
    // invalid_type describes what was found.
    if (!(*value)->is_string())
        return unexpected(invalid_args_text(key, command, invalid_type(**value, "a string")));
    return (*value)->get<std::string>();
}

tamsy::Result<std::optional<std::string>, std::string> take_optional_text(
    const json& args, std::string_view command, std::string_view key)
{
    // Unlike take_text, null here means no value, just as an absent key or non-object args does;
    // only a present, non-null, non-string value is rejected.
    auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return unexpected(invalid_args_text(key, command, invalid_type(*it, "a string")));
    return std::optional<std::string>(it->get<std::string>());
}

namespace {

using WindowOutcome = tamsy::Result<tamsy::Ok, DesktopApiError>;

// Window commands answer null, or the error object; an argument that cannot
// be taken rejects the call with its text before the command runs.
template<typename Argument, typename Command>
void answer_window_command(Invocation& invocation, const tamsy::Result<Argument, std::string>& argument, Command command)
{
    // A bad argument rejects with plain text, while a failed command rejects with the
    // DesktopApiError as JSON, so the two rejections differ in form.
    if (!argument) {
        invocation.responder.reject_text(argument.error());
        return;
    }
    // The command runs only with a successfully taken argument.
    WindowOutcome outcome = command(*argument);
    if (outcome)
        invocation.responder.resolve_json("null");
    else
        invocation.responder.reject_json(to_json_text(outcome.error()));
}

void run_open_handoff(Invocation& invocation)
{
    // Capturing invocation by reference is enough because answer_window_command calls the lambda
    // before returning, on the UI thread.
    answer_window_command(invocation, take_text(invocation.args, invocation.command, "handoffUrl"),
        [&](const std::string& handoff_url) { return open_handoff(invocation.window, handoff_url); });
}

void run_open_dashboard(Invocation& invocation)
{
    answer_window_command(invocation, take_optional_text(invocation.args, invocation.command, "returnTo"),
        [&](const std::optional<std::string>& return_to) { return open_dashboard(invocation.window, return_to); });
}

void run_open_projection_window(Invocation& invocation)
{
    answer_window_command(invocation, take_text(invocation.args, invocation.command, "projectionUrl"),
        [&](const std::string& projection_url) {
            return open_projection_window(invocation.app, invocation.window, projection_url);
        });
}

// Settles a service command's promise from its completion, on whichever
// worker finishes it.
template<typename Success>
auto settle_with(std::shared_ptr<Invocation> invocation)
{
    // The lambda holds a copy of the shared pointer, so the invocation and its responder live
    // until the completion runs on whichever worker finishes it.
    return [invocation](tamsy::Result<Success, DesktopApiError> outcome) {
        if (outcome)
            invocation->responder.resolve_json(to_json_text(*outcome));
        else
            invocation->responder.reject_json(to_json_text(outcome.error()));
    };
}

// Runs on a worker: the payload is taken here, not on the UI thread.
template<typename Payload, typename Success, void (*command)(Payload, CommandCompletion<Success>)>
void run_payload_command(std::shared_ptr<Invocation> invocation)
{
    // name refers into the invocation, which the shared pointer keeps alive through this whole
    // function.
    const std::string& name = invocation->command;
    auto value = take_value(invocation->args, name, "payload");
    if (!value) {
        invocation->responder.reject_text(value.error());
        return;
    }
    // The payload reader's error is only the detail, so it is wrapped with key "payload" to match
    // take_value's rejection format.
    auto payload = read_payload<Payload>(**value);
    if (!payload) {
        invocation->responder.reject_text(invalid_args_text("payload", name, payload.error()));
        return;
    }
    // The payload is moved into the command; from here the promise is settled only by the
    // completion, not by this function.
    command(std::move(*payload), settle_with<Success>(invocation));
}

// Runs on a worker. The check never fails: unreachable is an answer too.
void run_check_connectivity(std::shared_ptr<Invocation> invocation)
{
    // Only resolves, never rejects: an unreachable service is the response with reachable false.
    desktop_check_connectivity([invocation](ConnectivityResponse response) {
        invocation->responder.resolve_json(to_json_text(response));
    });
}

// A command runs either at once on the UI thread or in a task on the async
// runtime, which takes the invocation whole and reads its arguments there.
// Exactly one of the two is set.
struct Command {
    // Matched byte for byte against the invocation's command name.
    std::string_view name;
    void (*on_ui_thread)(Invocation&) = nullptr;
    void (*on_worker)(std::shared_ptr<Invocation>) = nullptr;
};

// Every command of the program, once: the dispatcher and the list of names
// both come from here, the names themselves from the manifest.
namespace names = tamsy::manifest::command_name;
// The array's stated size must equal the number of entries listed here; a new command means adding
// an entry and raising the count.
constexpr std::array<Command, 8> commands { {
    { .name = names::open_handoff, .on_ui_thread = &run_open_handoff },
    { .name = names::open_dashboard, .on_ui_thread = &run_open_dashboard },
    { .name = names::open_projection_window, .on_ui_thread = &run_open_projection_window },
    { .name = names::desktop_login, .on_worker = &run_payload_command<LoginPayload, HandoffResponse, &desktop_login> },
    { .name = names::desktop_register,
        .on_worker = &run_payload_command<RegisterPayload, HandoffResponse, &desktop_register> },
    { .name = names::desktop_forgot_password,
        .on_worker = &run_payload_command<ForgotPasswordPayload, MessageResponse, &desktop_forgot_password> },
    { .name = names::desktop_reset_password,
        .on_worker = &run_payload_command<ResetPasswordPayload, HandoffResponse, &desktop_reset_password> },
    { .name = names::desktop_check_connectivity, .on_worker = &run_check_connectivity },
} };

const Command* find_command(std::string_view name)
{
    for (const Command& command : commands) {
        if (command.name == name)
            return (command.on_ui_thread == nullptr) != (command.on_worker == nullptr) ? &command : nullptr;
    }
    return nullptr;
}

} // namespace

std::vector<std::string_view> command_names()
{
    // Names come in table order, one per entry.
    std::vector<std::string_view> names;
    for (const Command& command : commands)
        names.push_back(command.name);
    return names;
}

bool dispatches(std::string_view name)
{
    return find_command(name) != nullptr;
}

bool dispatch_command(Invocation& invocation)
{
    const Command* command = find_command(invocation.command);
    if (!command)
        return false;
    // A UI-thread command takes the invocation by reference and answers before returning, so
    // nothing is moved.
    if (command->on_ui_thread) {
        command->on_ui_thread(invocation);
        return true;
    }
    // Moved whole and unread: the task takes the arguments itself.
    auto moved = std::make_shared<Invocation>(std::move(invocation));
    // The task keeps the function pointer and the shared pointer by value; dispatch_command
    // returns true before the task has run.
    tamsy::runtime::spawn([run = command->on_worker, moved]() { run(moved); });
    return true;
}

} // namespace tamsy_corvel_desktop_lib
