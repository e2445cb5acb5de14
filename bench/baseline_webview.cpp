// The baseline of the start-up and bridge benchmarks: one GTK window with
// one WebKitWebView showing the same embedded page at the same local origin,
// and nothing else.
//
//   baseline_webview            shows the page
//   baseline_webview --bridge <timing.js>
//       also times round trips of a bare script message handler with reply
//       with the loop of bench/bridge_timing.js and prints its result
//   baseline_webview --acceleration never|on-demand
//       shows the page with the web view's hardware-acceleration policy so
//       set, engine paths the start-up benchmark compares

#include "manifest/embedded_web_files.h"
#include "platform/base/webkit_ptr.h"
#include "platform/webview/context/local_request.h"
#include "platform/webview/local_scheme.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace glib = tamsy::glib;

tamsy::webview::EmbeddedFiles* files;

void on_request(WebKitURISchemeRequest* request, gpointer)
{
    auto answer = tamsy::webview::resolve_local_request(*files, webkit_uri_scheme_request_get_uri(request));
    tamsy::webview::finish_scheme_request(request, std::move(answer));
}

// Answers every message on the "bare" channel with the same fixed string and never reads the
// message, so the timing covers the bridge round trip alone.
void on_bare(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer)
{
    auto answer = glib::adopt(jsc_value_new_string(jsc_value_get_context(value), "0.1.0"));
    webkit_script_message_reply_return_value(reply, answer.get());
}

// Receives the JSON that the timing loop posts on the "result" channel, prints it on stdout and
// ends the main loop, so one bridge run gives one measurement and then exits.
void on_result(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    auto text = glib::adopt(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
    std::printf("%s\n", text.get());
    std::fflush(stdout);
    gtk_main_quit();
}

} // namespace

int main(int argc, char** argv)
{
    // Both options take their value from argv[2]; with fewer arguments, or any other first
    // argument, the page is only shown.
    bool bridge = argc > 2 && std::strcmp(argv[1], "--bridge") == 0;
    const char* acceleration = argc > 2 && std::strcmp(argv[1], "--acceleration") == 0 ? argv[2] : nullptr;
    std::string timing;
    if (bridge) {
        gchar* text = nullptr;
        // An unreadable timing file ends the process with status 2 before GTK starts.
        if (!g_file_get_contents(argv[2], &text, nullptr, nullptr))
            return 2;
        timing = glib::adopt(text).get();
    }
    gtk_init(&argc, &argv);
    files = new tamsy::webview::EmbeddedFiles(tamsy_corvel_desktop_lib::embedded_web_files());

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "tamsy", &on_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "tamsy");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (bridge) {
        // Both handlers are registered on the content manager before the view is created with it,
        // so the injected script finds them under window.webkit.messageHandlers.
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
        g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(&on_bare), nullptr);
        webkit_user_content_manager_register_script_message_handler(content, "result");
        g_signal_connect(content, "script-message-received::result", G_CALLBACK(&on_result), nullptr);
        // The timing script comes first, so benchBridge is defined before the load listener calls
        // it; each round trip posts 'plugin:app|version' to "bare" and waits for the reply, and
        // the final result is sent as JSON text to "result".
        std::string script = timing
            + "window.addEventListener('load', () => benchBridge(() => window.webkit.messageHandlers.bare.postMessage('plugin:app|version'))"
              ".then((r) => window.webkit.messageHandlers.result.postMessage(JSON.stringify(r))));";
        // Injected into the top frame at document start, so it runs before the page's own scripts
        // and the load listener is always in place.
        auto user = glib::adopt(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content, user.get());
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Baseline");
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
    auto settings = glib::adopt(webkit_settings_new());
    // Any value other than never and on-demand leaves the policy at the settings' default.
    if (acceleration && std::strcmp(acceleration, "never") == 0)
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    else if (acceleration && std::strcmp(acceleration, "on-demand") == 0)
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
        "user-content-manager", content, "settings", settings.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    // Closing the window also ends the main loop, so the process exits.
    g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    // The load starts only after the window is shown.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tamsy://localhost/index.html");
    gtk_main();
    return 0;
}
