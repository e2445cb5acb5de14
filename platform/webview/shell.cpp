#include "platform/webview/shell.h"

#include "platform/webview/automation.h"
#include "platform/webview/bridge_host.h"
#include "platform/webview/context/local_origin.h"
#include "platform/webview/guards.h"
#include "platform/webview/local_scheme.h"

#include <algorithm>
#include <cmath>

namespace tamsy::webview::detail {

namespace {

// GTK 3 places and sizes windows in whole logical pixels: round, not truncate.
int whole_pixels(double logical, int at_least)
{
    return std::max(at_least, int(std::lround(logical)));
}

// Whether a request asks for its address alone. The engine hands over no
// body, so nothing else could be sent as it was asked. Requests for the
// local scheme carry no method: of those, only a form's may be something
// other than a GET.
bool is_plain_get(WebKitNavigationAction* action)
{
    const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
    if (method)
        return g_strcmp0(method, "GET") == 0;
    auto type = webkit_navigation_action_get_navigation_type(action);
    return type != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED && type != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
}

} // namespace

WindowSpec window_spec(const WindowConfig& config, const url::Url& local_base)
{
    WindowSpec spec;
    spec.label = config.label;
    spec.title = config.title;
    // "index.html" is relative to the local origin; an absolute address stays as it is.
    if (auto address = url::Url::parse(config.url, &local_base))
        spec.address = std::move(*address);
    spec.inner_size = config.inner_size;
    spec.min_inner_size = config.min_inner_size;
    spec.max_inner_size = config.max_inner_size;
    spec.position = config.position;
    spec.center = config.center;
    spec.resizable = config.resizable;
    spec.decorations = config.decorations;
    spec.closable = config.closable;
    spec.focusable = config.focusable;
    spec.always_on_top = config.always_on_top;
    spec.always_on_bottom = config.always_on_bottom;
    spec.skip_taskbar = config.skip_taskbar;
    spec.maximized = config.maximized;
    spec.fullscreen = config.fullscreen;
    spec.visible = config.visible;
    spec.focus = config.focus;
    spec.javascript = config.javascript_enabled;
    spec.file_drops_taken = config.drag_drop_enabled;
    return spec;
}

WindowSpec window_spec(const WindowSettings& settings)
{
    WindowSpec spec;
    spec.label = settings.label;
    spec.title = settings.title;
    spec.address = settings.url;
    spec.inner_size = settings.inner_size;
    spec.position = settings.position;
    spec.resizable = settings.resizable == Resizable::Yes;
    spec.decorations = settings.decorations == Decorations::Shown;
    spec.focus = settings.focus == Focus::Take;
    return spec;
}

void PendingReply::send(bridge::ReplyKind kind, std::string_view body) const
{
    std::string text = bridge::reply_text(id, kind, body);
    auto value = glib::adopt(jsc_value_new_string(js.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
}

Shell::Shell(std::unique_ptr<Context> context, std::vector<Plugin> plugins, SetupHook setup, CommandHandler handler)
    : m_context(std::move(context))
    , m_app_info { m_context->package_info.name, m_context->package_info.version.to_string(),
        m_context->config.identity.identifier }
    , m_plugins(std::move(plugins))
    , m_setup(std::move(setup))
    , m_handler(std::move(handler))
    , m_link(std::make_shared<ShellLink>(*this))
{
}

Shell::~Shell()
{
    end();
}

Outcome<Ok> Shell::run()
{
    const char* app_id = nullptr;
    if (m_context->config.app.enable_gtk_app_id && !m_context->config.identity.identifier.empty())
        app_id = m_context->config.identity.identifier.c_str();
    m_application = glib::adopt(gtk_application_new(app_id, G_APPLICATION_NON_UNIQUE));
    g_signal_connect(m_application.get(), "activate", G_CALLBACK(&Shell::on_activate), this);

    int status = g_application_run(G_APPLICATION(m_application.get()), 0, nullptr);
    end();
    if (!m_setup_result)
        return unexpected(m_setup_result.error());
    if (status != 0)
        return unexpected("the application's event loop ended with status " + std::to_string(status));
    return Ok {};
}

// UI thread. Whatever other threads still ask of the shell is answered
// first; then it is refused, and every engine and GTK object the shell holds
// is let go here, disconnected from its handlers.
void Shell::end()
{
    m_link->close();
    m_replies.clear();
    for (auto& view : m_views) {
        detach_bridge(*view);
        g_signal_handlers_disconnect_by_data(view->webview, this);
        g_signal_handlers_disconnect_by_data(view->window, this);
        gtk_widget_destroy(GTK_WIDGET(view->window));
    }
    m_views.clear();
    m_deferred_loads.clear();
    if (m_application)
        g_signal_handlers_disconnect_by_data(m_application.get(), this);
    m_application.reset();
}

void Shell::on_activate(GtkApplication*, gpointer self)
{
    static_cast<Shell*>(self)->activate();
}

void Shell::activate()
{
    setup_web_context();

    const auto& icon = m_context->default_window_icon;
    if (icon.rgba && icon.width && icon.height && icon.size >= size_t(icon.width) * icon.height * 4) {
        // The pixels stay in the program's read-only data: no copy, no free.
        m_default_icon = glib::adopt(gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
            int(icon.width), int(icon.height), int(icon.width * 4), nullptr, nullptr));
        gtk_window_set_default_icon(m_default_icon.get());
    }

    auto base = url::Url::parse(local_origin);
    for (const auto& config : m_context->config.windows) {
        if (!config.create_at_start || !base)
            continue;
        build_window(window_spec(config, *base));
        if (m_main_label.empty())
            m_main_label = config.label;
    }

    if (m_setup) {
        AppHandle app(m_link);
        m_setup_result = m_setup(app);
        if (!m_setup_result)
            g_application_quit(G_APPLICATION(m_application.get()));
    }
}

void Shell::setup_web_context()
{
    m_web_context = webkit_web_context_get_default();
    register_local_scheme(m_web_context, m_link);
    refuse_downloads(m_web_context);
    refuse_stored_credentials(m_web_context);
    if (automation_requested())
        allow_automation(m_link, m_web_context);
}

// The one way a window is made: its GTK window, its web view with the
// bridge, the guards and the navigation hook, then its first address.
View& Shell::build_window(const WindowSpec& spec)
{
    auto view = std::make_unique<View>();
    view->label = spec.label;
    view->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = view->window;
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, whole_pixels(spec.inner_size.width, 1), whole_pixels(spec.inner_size.height, 1));
    GdkGeometry hints {};
    int mask = 0;
    if (spec.min_inner_size) {
        hints.min_width = whole_pixels(spec.min_inner_size->width, 0);
        hints.min_height = whole_pixels(spec.min_inner_size->height, 0);
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (spec.max_inner_size) {
        hints.max_width = whole_pixels(spec.max_inner_size->width, 0);
        hints.max_height = whole_pixels(spec.max_inner_size->height, 0);
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask)
        gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
    gtk_window_set_resizable(window, spec.resizable);
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_deletable(window, spec.closable);
    gtk_window_set_accept_focus(window, spec.focusable);
    gtk_window_set_keep_above(window, spec.always_on_top);
    gtk_window_set_keep_below(window, spec.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
    if (spec.position)
        gtk_window_move(window, int(std::lround(spec.position->x)), int(std::lround(spec.position->y)));
    else if (spec.center)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (spec.maximized)
        gtk_window_maximize(window);
    if (spec.fullscreen)
        gtk_window_fullscreen(window);

    attach_bridge(*this, *view);
    auto settings = glib::adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), spec.javascript);
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
    // Made controlled by automation when a driver runs us: the property
    // cannot be set later.
    view->webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "web-context", m_web_context,
        "user-content-manager", view->content.get(),
        "settings", settings.get(),
        "is-controlled-by-automation", gboolean(webkit_web_context_is_automation_allowed(m_web_context)),
        nullptr));
    g_signal_connect(view->webview, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
    g_signal_connect(view->webview, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
    g_signal_connect(view->webview, "close", G_CALLBACK(&Shell::on_web_view_close), this);
    g_signal_connect(view->webview, "web-process-terminated", G_CALLBACK(&Shell::on_web_process_terminated), this);
    refuse_authentication(view->webview);
    if (spec.file_drops_taken)
        discard_file_drops(view->webview);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->webview));
    if (m_application)
        gtk_window_set_application(window, m_application.get());
    g_signal_connect(window, "destroy", G_CALLBACK(&Shell::on_window_destroy), this);

    m_views.push_back(std::move(view));
    View& built = *m_views.back();
    if (spec.visible) {
        gtk_widget_show_all(GTK_WIDGET(window));
        if (spec.focus) {
            gtk_window_present(window);
            gtk_widget_grab_focus(GTK_WIDGET(built.webview));
        }
    }
    if (spec.address)
        (void)navigate(built, *spec.address);
    return built;
}

// A page's window.close() (which the engine allows only for a window whose
// history holds one page) ends its window, as closing it by hand would.
void Shell::on_web_view_close(WebKitWebView* webview, gpointer)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webview));
    if (GTK_IS_WINDOW(toplevel))
        gtk_widget_destroy(toplevel);
}

void Shell::on_window_destroy(GtkWidget* widget, gpointer self)
{
    auto* shell = static_cast<Shell*>(self);
    auto it = std::find_if(shell->m_views.begin(), shell->m_views.end(),
        [&](const auto& view) { return GTK_WIDGET(view->window) == widget; });
    if (it != shell->m_views.end())
        shell->forget(**it);
}

void Shell::forget(View& view)
{
    detach_bridge(view);
    g_signal_handlers_disconnect_by_data(view.webview, this);
    g_signal_handlers_disconnect_by_data(view.window, this);
    std::erase_if(m_deferred_loads, [&](const auto& load) { return load.first == view.webview; });
    std::erase_if(m_views, [&](const auto& kept) { return kept.get() == &view; });
}

View* Shell::find(std::string_view label)
{
    for (auto& view : m_views) {
        if (view->label == label)
            return view.get();
    }
    return nullptr;
}

View* Shell::find(WebKitWebView* webview)
{
    for (auto& view : m_views) {
        if (view->webview == webview)
            return view.get();
    }
    return nullptr;
}

View* Shell::main_view()
{
    return m_main_label.empty() ? nullptr : find(m_main_label);
}

bool Shell::admits_remote_page(const View& view, std::string_view command, const url::Url& address) const
{
    auto origin = InvocationOrigin::from_address(address);
    if (origin.is_local())
        return false;
    return m_context->authority.resolve_access(command, view.label, view.label, origin).has_value();
}

Outcome<std::string> Shell::create_window(const WindowSpec& spec)
{
    if (spec.label.empty())
        return unexpected(std::string("a window needs a label"));
    if (find(spec.label))
        return unexpected("a window labelled `" + spec.label + "` already exists");
    return build_window(spec).label;
}

Outcome<Ok> Shell::navigate(View& view, const url::Url& address)
{
    std::string href(address.href());
    if (m_deciding == view.webview) {
        m_deferred_loads.emplace_back(view.webview, std::move(href));
        return Ok {};
    }
    webkit_web_view_load_uri(view.webview, href.c_str());
    return Ok {};
}

Responder Shell::hold_reply(PendingReply reply)
{
    uint64_t key = m_next_reply++;
    m_replies.emplace(key, std::move(reply));
    return responder_for_reply(key, m_link);
}

void Shell::settle_reply(uint64_t key, bridge::ReplyKind kind, std::string_view body)
{
    auto found = m_replies.find(key);
    if (found == m_replies.end())
        return;
    PendingReply reply = std::move(found->second);
    m_replies.erase(found);
    reply.send(kind, body);
}

// Navigation actions arrive for every frame with nothing to tell a
// sub-frame's from the main frame's, so the navigation hook is asked about
// the main frame's loads at their answer, before anything of them shows,
// and told of each at its commit, when it shows.
gboolean Shell::on_decide_policy(WebKitWebView* webview, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
    gpointer self)
{
    auto* shell = static_cast<Shell*>(self);
    View* view = shell->find(webview);
    if (!view)
        return FALSE;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        return FALSE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        shell->open_in_same_view(*view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        return shell->decide_response(*view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    }
    return FALSE;
}

bool Shell::decide_response(View& view, WebKitResponsePolicyDecision* decision)
{
    // No frame saves a file; the engine would turn such an answer into a
    // download.
    if (is_download_response(decision)) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision))
        return false;

    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    bool allowed = report_main_load(view, response ? webkit_uri_response_get_uri(response) : nullptr, LoadStage::Answer);
    if (allowed)
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    else
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    start_deferred_loads();
    return true;
}

void Shell::on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer self)
{
    auto* shell = static_cast<Shell*>(self);
    View* view = shell->find(webview);
    if (!view || event != WEBKIT_LOAD_COMMITTED)
        return;
    // Too late to cancel: a refusal only has the hook's own navigation
    // replace the page (one restored from history, an error page).
    (void)shell->report_main_load(*view, webkit_web_view_get_uri(webview), LoadStage::Commit);
    shell->start_deferred_loads();
}

// The view would otherwise keep its last picture for good, answering no
// click and no key. The program's own ending disconnects this first.
void Shell::on_web_process_terminated(WebKitWebView* webview, WebKitWebProcessTerminationReason, gpointer self)
{
    auto* shell = static_cast<Shell*>(self);
    if (View* view = shell->find(webview))
        shell->show_again(*view);
}

// A new web process shows the address the view showed, through the
// navigation hook like any load; the local page once the process keeps
// ending. A load, not a reload: a page that came from a form is not sent
// again unasked.
void Shell::show_again(View& view)
{
    std::optional<url::Url> address;
    if (view.recovery.after_end(ProcessRecovery::Clock::now()) == Recovery::ShowAgain) {
        const char* uri = webkit_web_view_get_uri(view.webview);
        if (auto shown = url::Url::parse(uri ? uri : ""))
            address = std::move(*shown);
    }
    if (!address) {
        auto local = url::Url::parse(local_origin);
        if (!local)
            return;
        address = std::move(*local);
    }
    (void)navigate(view, *address);
}

// A page's request for a new window (which the engine lets through only on
// a user's gesture) opens its address in the same view, as a navigation of
// its main frame. Only a GET, which the view can load as it was asked, and
// only addresses a page could navigate to itself: never script, data, file
// or blank ones.
void Shell::open_in_same_view(View& view, WebKitNavigationPolicyDecision* decision)
{
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    if (!webkit_navigation_action_is_user_gesture(action) || !is_plain_get(action))
        return;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto target = url::Url::parse(uri ? uri : "");
    if (!target)
        return;
    auto scheme = target->scheme();
    if (scheme != "https" && scheme != "http" && scheme != local_scheme)
        return;
    (void)navigate(view, *target);
}

bool Shell::report_main_load(View& view, const char* uri, LoadStage stage)
{
    auto target = url::Url::parse(uri ? uri : "");
    if (!target)
        return true;
    m_deciding = view.webview;
    bool allowed = decide(view, *target, stage);
    m_deciding = nullptr;
    return allowed;
}

void Shell::start_deferred_loads()
{
    auto loads = std::move(m_deferred_loads);
    m_deferred_loads.clear();
    for (auto& [webview, href] : loads)
        webkit_web_view_load_uri(webview, href.c_str());
}

bool Shell::decide(View& view, const url::Url& target, LoadStage stage)
{
    WebView handle(m_link, view.label);
    for (const auto& plugin : m_plugins) {
        if (plugin.on_navigation() && !plugin.on_navigation()(handle, target, stage))
            return false;
    }
    return true;
}

} // namespace tamsy::webview::detail
