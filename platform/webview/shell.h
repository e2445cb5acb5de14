#pragma once

// The running shell behind the handles: the GTK application, the engine's
// web context, and the windows by label. It lives on the UI thread's stack
// for the run of the application and is touched only there; other threads
// reach it through its link.

#include "platform/base/webkit_ptr.h"
#include "platform/webview/app_plugin.h"
#include "platform/webview/bridge_protocol.h"
#include "platform/webview/context/context.h"
#include "platform/webview/process_recovery.h"
#include "platform/webview/shell_link.h"
#include "platform/webview/webview.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tamsy::webview::detail {

// Everything a window is built from. The configured windows, the ones a
// command creates and the ones the automation asks for all come through it.
struct WindowSpec {
    std::string label;
    std::string title;
    std::optional<url::Url> address; // none: the view starts empty
    LogicalSize inner_size { 800, 600 };
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    std::optional<LogicalPosition> position; // none: the window system places it
    bool center { false };
    bool resizable { true };
    bool decorations { true };
    bool closable { true };
    bool focusable { true };
    bool always_on_top { false };
    bool always_on_bottom { false };
    bool skip_taskbar { false };
    bool maximized { false };
    bool fullscreen { false };
    bool visible { true };
    bool focus { true };
    bool javascript { true };
    // The shell takes dropped files (and discards them); otherwise the
    // engine handles them.
    bool file_drops_taken { true };
};

WindowSpec window_spec(const WindowConfig& config, const url::Url& local_base);
WindowSpec window_spec(const WindowSettings& settings);

// A window and the one web view it holds, both labelled alike.
struct View {
    std::string label;
    GtkWindow* window { nullptr };     // owned by GTK until it is destroyed
    WebKitWebView* webview { nullptr }; // owned by its window
    glib::Ptr<WebKitUserContentManager> content;
    gulong bridge_handler { 0 }; // on `content`
    // How the view comes back once its web process has ended.
    ProcessRecovery recovery;
};

// The UI-thread side of a page's pending promise.
struct PendingReply {
    glib::Ptr<WebKitScriptMessageReply> reply;
    glib::Ptr<JSCContext> js;
    std::string id;

    void send(bridge::ReplyKind kind, std::string_view body) const;
};

class Shell {
public:
    Shell(std::unique_ptr<Context> context, std::vector<Plugin> plugins, SetupHook setup, CommandHandler handler);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the application until its last window closes.
    Outcome<Ok> run();

    const std::shared_ptr<ShellLink>& link() const { return m_link; }
    const Context& context() const { return *m_context; }
    const AppInfo& app_info() const { return m_app_info; }
    const CommandHandler& command_handler() const { return m_handler; }
    WebKitWebContext* web_context() const { return m_web_context; }

    View* find(std::string_view label);
    View* find(WebKitWebView* webview);
    View* main_view();

    Outcome<std::string> create_window(const WindowSpec& spec);
    Outcome<Ok> navigate(View& view, const url::Url& address);
    // Whether the access table lets a remote page at `address`, shown in the
    // view, invoke `command`. False for the local origin.
    bool admits_remote_page(const View& view, std::string_view command, const url::Url& address) const;

    // A responder for a call whose reply waits here until it is settled.
    Responder hold_reply(PendingReply reply);
    void settle_reply(uint64_t key, bridge::ReplyKind kind, std::string_view body);

private:
    static void on_activate(GtkApplication*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void on_web_view_close(WebKitWebView*, gpointer);
    static void on_window_destroy(GtkWidget*, gpointer self);

    void activate();
    void setup_web_context();
    View& build_window(const WindowSpec& spec);
    void forget(View& view);
    void end();

    bool decide_response(View& view, WebKitResponsePolicyDecision* decision);
    void open_in_same_view(View& view, WebKitNavigationPolicyDecision* decision);
    bool report_main_load(View& view, const char* uri, LoadStage stage);
    bool decide(View& view, const url::Url& target, LoadStage stage);
    void show_again(View& view);
    void start_deferred_loads();

    std::unique_ptr<Context> m_context;
    AppInfo m_app_info; // what the app queries answer, from the context
    std::vector<Plugin> m_plugins;
    SetupHook m_setup;
    CommandHandler m_handler;
    std::shared_ptr<ShellLink> m_link;

    glib::Ptr<GtkApplication> m_application;
    WebKitWebContext* m_web_context { nullptr }; // the engine's default, not ours
    glib::Ptr<GdkPixbuf> m_default_icon;
    std::string m_main_label;
    Outcome<Ok> m_setup_result { Ok {} };

    std::vector<std::unique_ptr<View>> m_views;

    // Navigations asked for while the navigation hook decides for the same
    // web view; they start once the decision is made.
    WebKitWebView* m_deciding { nullptr };
    std::vector<std::pair<WebKitWebView*, std::string>> m_deferred_loads;

    std::unordered_map<uint64_t, PendingReply> m_replies;
    uint64_t m_next_reply { 1 };
};

} // namespace tamsy::webview::detail
