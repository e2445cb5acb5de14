#pragma once

// The running shell behind the handles: the GTK application, the web
// context with the local scheme, and the windows by label. Everything here
// runs on the UI thread; handles carry their calls over with call_on_ui.

#include "platform/base/c_ptr.h"
#include "platform/runtime/runtime.h"
#include "platform/webview/app_plugin.h"
#include "platform/webview/context/context.h"
#include "platform/webview/webview.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tamsy::webview::detail {

// A window and the one web view it holds, both labelled alike.
struct View {
    std::string label;
    GtkWindow* window { nullptr };   // owned by GTK; destroyed with the window
    WebKitWebView* webview { nullptr };
    GObjectPtr<WebKitUserContentManager> content;
    // Whether the navigation hook has seen the main frame's current load.
    bool main_load_reported { false };
};

class Shell : public std::enable_shared_from_this<Shell> {
public:
    Shell(std::unique_ptr<Context> context, std::vector<Plugin> plugins, SetupHook setup, CommandHandler handler);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    Outcome<Ok> run();

    bool on_ui_thread() const { return std::this_thread::get_id() == m_ui_thread; }

    // Runs `job` on the UI thread and waits for its result; runs it at once
    // when already there.
    template<typename F>
    std::invoke_result_t<F> call_on_ui(F&& job);

    View* find(std::string_view label);
    View* find(WebKitWebView* webview);
    Outcome<std::string> create_window(const WindowSettings& settings);
    Outcome<Ok> navigate(View& view, const url::Url& address);
    // Whether the access table lets a remote page at `address`, shown in the
    // view, invoke `command`. False for the local origin.
    bool admits_remote_page(const View& view, std::string_view command, const url::Url& address) const;

private:
    static void on_activate(GtkApplication*, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer view);
    static void on_local_request(WebKitURISchemeRequest*, gpointer self);
    static void on_web_view_close(WebKitWebView*, gpointer);
    static void on_window_destroy(GtkWidget*, gpointer self);

    void activate();
    void setup_web_context();
    View& add_view(std::string label, GtkWindow* window);
    void handle_call(View& view, JSCValue* message, WebKitScriptMessageReply* reply);
    bool decide_response(View& view, WebKitResponsePolicyDecision* decision);
    void open_in_same_view(View& view, WebKitNavigationPolicyDecision* decision);
    bool report_main_load(View& view, const char* uri);
    bool decide(View& view, const url::Url& target);
    void start_deferred_loads();

    std::unique_ptr<Context> m_context;
    AppInfo m_app_info; // what the app queries answer, from the context
    std::vector<Plugin> m_plugins;
    SetupHook m_setup;
    CommandHandler m_handler;
    std::thread::id m_ui_thread;

    GObjectPtr<GtkApplication> m_application;
    WebKitWebContext* m_web_context { nullptr }; // the default context, not owned
    GObjectPtr<GdkPixbuf> m_default_icon;
    bool m_automation { false };
    bool m_main_view_handed_to_automation { false };
    unsigned m_automation_windows { 0 };
    std::string m_main_label;
    Outcome<Ok> m_setup_result { Ok {} };

    std::vector<std::unique_ptr<View>> m_views;

    // Navigations asked for while the navigation hook decides for the same
    // web view; they start once the decision is made.
    WebKitWebView* m_deciding { nullptr };
    std::vector<std::pair<WebKitWebView*, std::string>> m_deferred_loads;
};

// Engine settings that only the environment carries. Call before GTK starts:
// setting a variable races with threads that read the environment.
void prepare_engine_environment();

template<typename F>
std::invoke_result_t<F> Shell::call_on_ui(F&& job)
{
    using R = std::invoke_result_t<F>;
    if (on_ui_thread())
        return job();
    // Runs on a worker: the UI thread answers through the promise.
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    tamsy::runtime::invoke_on_ui([promise, &job]() { promise->set_value(job()); });
    return future.get();
}

} // namespace tamsy::webview::detail
