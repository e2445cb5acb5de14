/*
 * Attaches the command bridge to a view and handles the calls its frames post. attach_bridge gives
 * the view its own content manager, a reply-capable message handler in the bridge's world, the
 * isolated script in every frame and, when configured, the global API script in the top frame.
 * handle_call reads the call's head, refuses malformed, oversized or unpermitted calls at once,
 * and answers plugin: commands itself. Other calls go to the application's command handler, with
 * arguments that must be a JSON object.
 */
#include "platform/webview/bridge_host.h"

#include "platform/webview/bridge_protocol.h"
#include "platform/webview/bridge_scripts.h"
#include "platform/webview/shell.h"

#include <algorithm>
#include <optional>
#include <string>

namespace tamsy::webview::detail {

namespace {

// Signal data that points at the shell and the view without owning them; the destroy notifier
// frees only this struct.
struct BridgeTarget {
    Shell* shell;
    View* view;
};

void handle_call(Shell& shell, View& view, JSCValue* message, WebKitScriptMessageReply* reply)
{
    auto text = glib::adopt(jsc_value_to_string(message));
    auto call = bridge::parse_call(text ? text.get() : "");
    // Retaining the reply and the JS context keeps them for the answer; the id stays "0" until
    // parsing yields one.
    PendingReply pending { glib::retain(reply), glib::retain(jsc_value_get_context(message)), "0" };
    if (!call) {
        pending.id = call.error().id;
        pending.send(bridge::ReplyKind::RejectText,
            call.error().error == bridge::CallError::TooLarge ? bridge::too_large_text() : bridge::malformed_text());
        return;
    }
    pending.id = call->id;
    const std::string& command = call->command;

    // The access check comes before the arguments are read. A frame with an
    // opaque origin (a sandboxed one) has no origin that the table could
    // grant; its address would lend it one.
    std::optional<url::Url> address;
    if (!call->opaque_origin) {
        if (auto parsed = url::Url::parse(call->frame_address))
            address = std::move(*parsed);
    }
    bool allowed = false;
    // An opaque origin or an unparsable frame address leaves allowed false, so the call is refused
    // as not allowed.
    if (address) {
        auto origin = InvocationOrigin::from_address(*address);
        // The view's label fills both label arguments; only whether resolve_access returns a value
        // is used.
        allowed = shell.context().authority.resolve_access(command, view.label, view.label, origin).has_value();
    }
    if (!allowed) {
        pending.send(bridge::ReplyKind::RejectText, bridge::not_allowed_text(command));
        return;
    }

    // plugin: commands pass the same access check, but are answered without their arguments ever
    // being parsed.
    if (command.starts_with("plugin:")) {
        auto answer = answer_shell_command(command, shell.app_info());
        pending.send(answer.kind, answer.body);
        return;
    }

    auto args = bridge::parse_args(call->args_text);
    if (!args) {
        pending.send(bridge::ReplyKind::RejectText, args.error());
        return;
    }
    // Text such as "[1]" parses as JSON but is refused here.
    if (!args->is_object()) {
        pending.send(bridge::ReplyKind::RejectText,
            "invalid args for command `" + command + "`: the arguments must be an object");
        return;
    }

    const auto& link = shell.link();
    Invocation invocation { command, std::move(*args), AppHandle(link), Window(link, view.label),
        WebView(link, view.label), shell.hold_reply(std::move(pending)) };
    // A missing handler, or one that returns false, leaves the responder to reject the call as not
    // found.
    bool taken = shell.command_handler() && shell.command_handler()(invocation);
    if (!taken)
        invocation.responder.reject_text(bridge::not_found_text(command));
}

void on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* target = static_cast<BridgeTarget*>(data);
    handle_call(*target->shell, *target->view, message, reply);
}

void add_script(WebKitUserContentManager* content, WebKitUserScript* script)
{
    auto owned = glib::adopt(script);
    webkit_user_content_manager_add_script(content, owned.get());
}

} // namespace

void attach_bridge(Shell& shell, View& view)
{
    view.content = glib::adopt(webkit_user_content_manager_new());
    const std::string world(bridge::script_world);
    const std::string handler(bridge::message_handler);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        view.content.get(), handler.c_str(), world.c_str());
    // The detailed signal name limits the connection to this handler's messages, and its id is
    // kept so that detach_bridge can disconnect it.
    view.bridge_handler = g_signal_connect_data(view.content.get(),
        ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(&on_script_message),
        new BridgeTarget { &shell, &view }, [](gpointer data, GClosure*) { delete static_cast<BridgeTarget*>(data); },
        GConnectFlags(0));

    // add_script adopts the new script, so after adding it only the manager's reference remains.
    add_script(view.content.get(),
        webkit_user_script_new_for_world(bridge::isolated_bridge_script().c_str(),
            WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr,
            nullptr));
    const auto& scripts = shell.context().global_scripts;
    // The global API script goes only into the top frame, and only when ShellApi is among the
    // context's global scripts.
    if (std::find(scripts.begin(), scripts.end(), GlobalScript::ShellApi) != scripts.end()) {
        add_script(view.content.get(),
            webkit_user_script_new(std::string(bridge::global_api_script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    }
}

void detach_bridge(View& view)
{
    // Zeroing the id makes a second detach do nothing.
    if (view.bridge_handler)
        g_signal_handler_disconnect(view.content.get(), view.bridge_handler);
    view.bridge_handler = 0;
}

} // namespace tamsy::webview::detail
