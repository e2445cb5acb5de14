#include "platform/webview/shell.h"

#include "platform/webview/app_plugin.h"
#include "platform/webview/bridge_protocol.h"
#include "platform/webview/bridge_scripts.h"
#include "platform/webview/context/local_request.h"
#include "platform/webview/guards.h"
#include "platform/webview/responder_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tamsy::webview::detail {

namespace {

constexpr std::string_view local_origin = "tamsy://localhost/";

// The engine's automation switch: WebKitWebDriver sets it when it starts us.
bool automation_requested()
{
    const char* value = std::getenv("WEBKIT_INSPECTOR_SERVER");
    return value && *value;
}

// Without a GPU render node the engine composites through software OpenGL,
// which paints the first page later than its plain software renderer.
bool gpu_render_node_present()
{
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir)
        return false;
    bool found = false;
    while (const char* name = g_dir_read_name(dir)) {
        if (g_str_has_prefix(name, "renderD")) {
            found = true;
            break;
        }
    }
    g_dir_close(dir);
    return found;
}

GtkWindow* new_window()
{
    return GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
}

} // namespace

// Without a GPU the engine paints through software OpenGL, slowly and at a
// high memory cost. Skia's CPU painting starts sooner there and, unlike
// turning compositing off, keeps frames coming for the driver's screenshots
// of a still page. The web processes inherit the variable; a value of the
// user's wins.
void prepare_engine_environment()
{
    if (!gpu_render_node_present())
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

Shell::Shell(std::unique_ptr<Context> context, std::vector<Plugin> plugins, SetupHook setup, CommandHandler handler)
    : m_context(std::move(context))
    , m_app_info { m_context->package_info.name, m_context->package_info.version.to_string(),
        m_context->config.identity.identifier }
    , m_plugins(std::move(plugins))
    , m_setup(std::move(setup))
    , m_handler(std::move(handler))
    , m_ui_thread(std::this_thread::get_id())
{
}

Shell::~Shell() = default;

Outcome<Ok> Shell::run()
{
    const char* app_id = nullptr;
    if (m_context->config.app.enable_gtk_app_id && !m_context->config.identity.identifier.empty())
        app_id = m_context->config.identity.identifier.c_str();
    m_application = adopt_ref(gtk_application_new(app_id, G_APPLICATION_NON_UNIQUE));
    g_signal_connect(m_application.get(), "activate", G_CALLBACK(&Shell::on_activate), this);

    int status = g_application_run(G_APPLICATION(m_application.get()), 0, nullptr);
    if (!m_setup_result)
        return unexpected(m_setup_result.error());
    if (status != 0)
        return unexpected("the application's event loop ended with status " + std::to_string(status));
    return Ok {};
}

void Shell::on_activate(GtkApplication*, gpointer self)
{
    static_cast<Shell*>(self)->activate();
}

void Shell::activate()
{
    m_ui_thread = std::this_thread::get_id();
    setup_web_context();

    const auto& icon = m_context->default_window_icon;
    if (icon.rgba && icon.width && icon.height && icon.size >= size_t(icon.width) * icon.height * 4) {
        // The pixels stay in the program's read-only data: no copy, no free.
        m_default_icon = adopt_ref(gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
            int(icon.width), int(icon.height), int(icon.width * 4), nullptr, nullptr));
        gtk_window_set_default_icon(m_default_icon.get());
    }

    auto base = url::Url::parse(local_origin);
    for (const auto& config : m_context->config.windows) {
        if (!config.create_at_start)
            continue;
        GtkWindow* window = new_window();
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_default_size(window, int(config.inner_size.width), int(config.inner_size.height));
        GdkGeometry hints {};
        int mask = 0;
        if (config.min_inner_size) {
            hints.min_width = int(config.min_inner_size->width);
            hints.min_height = int(config.min_inner_size->height);
            mask |= GDK_HINT_MIN_SIZE;
        }
        if (config.max_inner_size) {
            hints.max_width = int(config.max_inner_size->width);
            hints.max_height = int(config.max_inner_size->height);
            mask |= GDK_HINT_MAX_SIZE;
        }
        if (mask)
            gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
        gtk_window_set_resizable(window, config.resizable);
        gtk_window_set_decorated(window, config.decorations);
        gtk_window_set_deletable(window, config.closable);
        gtk_window_set_accept_focus(window, config.focusable);
        gtk_window_set_keep_above(window, config.always_on_top);
        gtk_window_set_keep_below(window, config.always_on_bottom);
        gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
        if (config.position)
            gtk_window_move(window, int(config.position->x), int(config.position->y));
        else if (config.center)
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        if (config.maximized)
            gtk_window_maximize(window);
        if (config.fullscreen)
            gtk_window_fullscreen(window);

        View& view = add_view(config.label, window);
        WebKitSettings* settings = webkit_web_view_get_settings(view.webview);
        webkit_settings_set_enable_javascript(settings, config.javascript_enabled);
        if (m_main_label.empty())
            m_main_label = config.label;

        if (config.visible) {
            gtk_widget_show_all(GTK_WIDGET(window));
            if (config.focus)
                gtk_window_present(window);
        }

        // "index.html" is relative to the local origin; an absolute address stays as it is.
        auto address = base ? url::Url::parse(config.url, &*base) : url::Url::parse(config.url);
        if (address)
            (void)navigate(view, *address);
    }

    if (m_setup) {
        AppHandle app(shared_from_this());
        m_setup_result = m_setup(app);
        if (!m_setup_result)
            g_application_quit(G_APPLICATION(m_application.get()));
    }
}

void Shell::setup_web_context()
{
    m_web_context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(m_web_context, std::string(local_scheme).c_str(),
        &Shell::on_local_request, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(m_web_context), std::string(local_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(m_web_context), std::string(local_scheme).c_str());
    refuse_downloads(m_web_context);

    m_automation = automation_requested();
    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_web_context, TRUE);
        g_signal_connect(m_web_context, "automation-started", G_CALLBACK(&Shell::on_automation_started), this);
    }
}

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self)
{
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, g_get_prgname());
    const auto& version = static_cast<Shell*>(self)->m_context->package_info.version;
    webkit_application_info_set_version(info, guint64(version.major), guint64(version.minor), guint64(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::on_create_web_view), self);
}

WebKitWebView* Shell::on_create_web_view(WebKitAutomationSession*, gpointer self)
{
    auto* shell = static_cast<Shell*>(self);
    // The session's first browsing context is the main window that already shows.
    if (!shell->m_main_view_handed_to_automation) {
        shell->m_main_view_handed_to_automation = true;
        if (View* main = shell->find(shell->m_main_label))
            return main->webview;
    }
    GtkWindow* window = new_window();
    gtk_window_set_default_size(window, 800, 600);
    View& view = shell->add_view("automation-" + std::to_string(++shell->m_automation_windows), window);
    gtk_widget_show_all(GTK_WIDGET(window));
    return view.webview;
}

View& Shell::add_view(std::string label, GtkWindow* window)
{
    auto view = std::make_unique<View>();
    view->label = std::move(label);
    view->window = window;

    // One content manager per web view: its message handler reports no web
    // view of its own.
    view->content = adopt_ref(webkit_user_content_manager_new());
    g_object_set_data(G_OBJECT(view->content.get()), "tamsy-shell", this);
    const std::string world(bridge::script_world);
    const std::string handler(bridge::message_handler);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        view->content.get(), handler.c_str(), world.c_str());
    g_signal_connect(view->content.get(), ("script-message-with-reply-received::" + handler).c_str(),
        G_CALLBACK(&Shell::on_script_message), view.get());

    auto* bridge_script = webkit_user_script_new_for_world(std::string(bridge::isolated_bridge_script).c_str(),
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(),
        nullptr, nullptr);
    webkit_user_content_manager_add_script(view->content.get(), bridge_script);
    webkit_user_script_unref(bridge_script);
    if (std::find(m_context->global_scripts.begin(), m_context->global_scripts.end(), GlobalScript::ShellApi)
        != m_context->global_scripts.end()) {
        auto* api = webkit_user_script_new(std::string(bridge::global_api_script).c_str(),
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(view->content.get(), api);
        webkit_user_script_unref(api);
    }

    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
    view->webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "web-context", m_web_context,
        "user-content-manager", view->content.get(),
        "settings", settings,
        "is-controlled-by-automation", gboolean(m_automation),
        nullptr));
    g_object_unref(settings);
    g_signal_connect(view->webview, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
    g_signal_connect(view->webview, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
    g_signal_connect(view->webview, "close", G_CALLBACK(&Shell::on_web_view_close), this);
    discard_file_drops(view->webview);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->webview));
    if (m_application)
        gtk_window_set_application(window, m_application.get());
    g_signal_connect(window, "destroy", G_CALLBACK(&Shell::on_window_destroy), this);

    m_views.push_back(std::move(view));
    return *m_views.back();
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
    auto& views = shell->m_views;
    auto it = std::find_if(views.begin(), views.end(), [&](const auto& v) { return GTK_WIDGET(v->window) == widget; });
    if (it == views.end())
        return;
    g_signal_handlers_disconnect_by_data((*it)->content.get(), it->get());
    g_signal_handlers_disconnect_by_data((*it)->webview, shell);
    std::erase_if(shell->m_deferred_loads, [&](const auto& load) { return load.first == (*it)->webview; });
    views.erase(it);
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

bool Shell::admits_remote_page(const View& view, std::string_view command, const url::Url& address) const
{
    auto origin = InvocationOrigin::from_address(address);
    if (origin.is_local())
        return false;
    return m_context->authority.resolve_access(command, view.label, view.label, origin).has_value();
}

Outcome<std::string> Shell::create_window(const WindowSettings& settings)
{
    if (find(settings.label))
        return unexpected("a window labelled `" + settings.label + "` already exists");
    if (settings.label.empty())
        return unexpected(std::string("a window needs a label"));

    GtkWindow* window = new_window();
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_decorated(window, settings.decorations == Decorations::Shown);
    gtk_window_set_resizable(window, settings.resizable == Resizable::Yes);
    // GTK 3 places and sizes windows in whole logical pixels: round, not truncate.
    gtk_window_set_default_size(window, std::max(1L, std::lround(settings.inner_size.width)),
        std::max(1L, std::lround(settings.inner_size.height)));
    if (settings.position)
        gtk_window_move(window, std::lround(settings.position->x), std::lround(settings.position->y));

    View& view = add_view(settings.label, window);
    gtk_widget_show_all(GTK_WIDGET(window));
    if (settings.focus == Focus::Take) {
        gtk_window_present(window);
        gtk_widget_grab_focus(GTK_WIDGET(view.webview));
    }
    (void)navigate(view, settings.url);
    return settings.label;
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

// Navigation actions arrive for every frame with nothing to tell a
// sub-frame's from the main frame's, so the navigation hook sees the main
// frame's loads at their answer, before anything of them shows; loads that
// bring no answer (pages restored from history, error pages) at their
// commit.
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

    view.main_load_reported = true;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    bool allowed = report_main_load(view, response ? webkit_uri_response_get_uri(response) : nullptr);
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
    if (!view)
        return;
    if (event == WEBKIT_LOAD_STARTED) {
        view->main_load_reported = false;
    } else if (event == WEBKIT_LOAD_COMMITTED && !view->main_load_reported) {
        view->main_load_reported = true;
        // Too late to cancel: a refusal only has the hook's own navigation
        // replace the page.
        (void)shell->report_main_load(*view, webkit_web_view_get_uri(webview));
        shell->start_deferred_loads();
    }
}

// A page's request for a new window (which the engine lets through only on
// a user's gesture) opens its address in the same view, as a navigation of
// its main frame. Only addresses a page could navigate to itself: never
// script, data, file or blank ones.
void Shell::open_in_same_view(View& view, WebKitNavigationPolicyDecision* decision)
{
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    if (!webkit_navigation_action_is_user_gesture(action))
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

bool Shell::report_main_load(View& view, const char* uri)
{
    auto target = url::Url::parse(uri ? uri : "");
    if (!target)
        return true;
    m_deciding = view.webview;
    bool allowed = decide(view, *target);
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

bool Shell::decide(View& view, const url::Url& target)
{
    WebView handle(shared_from_this(), view.label);
    for (const auto& plugin : m_plugins) {
        if (plugin.on_navigation() && !plugin.on_navigation()(handle, target))
            return false;
    }
    return true;
}

void Shell::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* view = static_cast<View*>(data);
    auto* shell = static_cast<Shell*>(g_object_get_data(G_OBJECT(view->content.get()), "tamsy-shell"));
    if (shell)
        shell->handle_call(*view, message, reply);
}

void Shell::handle_call(View& view, JSCValue* message, WebKitScriptMessageReply* reply)
{
    GCharPtr text(jsc_value_to_string(message));
    auto call = bridge::parse_call(text ? text.get() : "");
    auto ui = std::make_unique<ResponderUiSide>();
    ui->reply.reset(webkit_script_message_reply_ref(reply));
    ui->js = retain_ref(jsc_value_get_context(message));
    if (!call) {
        ui->id = call.error().id;
        ui->send(bridge::ReplyKind::RejectText,
            call.error().error == bridge::CallError::TooLarge ? bridge::too_large_text() : bridge::malformed_text());
        return;
    }
    ui->id = call->id;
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
    if (address) {
        auto origin = InvocationOrigin::from_address(*address);
        allowed = m_context->authority.resolve_access(command, view.label, view.label, origin).has_value();
    }
    if (!allowed) {
        ui->send(bridge::ReplyKind::RejectText, bridge::not_allowed_text(command));
        return;
    }

    if (command.starts_with("plugin:")) {
        auto answer = answer_shell_command(command, m_app_info);
        ui->send(answer.kind, answer.body);
        return;
    }

    auto args = bridge::parse_args(call->args_text);
    if (!args) {
        ui->send(bridge::ReplyKind::RejectText, args.error());
        return;
    }
    if (!args->is_object()) {
        ui->send(bridge::ReplyKind::RejectText,
            "invalid args for command `" + command + "`: the arguments must be an object");
        return;
    }

    auto state = std::make_shared<Responder::State>();
    state->ui = std::move(ui);
    auto self = shared_from_this();
    Invocation invocation { command, std::move(*args), AppHandle(self), Window(self, view.label),
        WebView(self, view.label), Responder(state) };
    bool taken = m_handler && m_handler(invocation);
    if (!taken)
        invocation.responder.reject_text(bridge::not_found_text(command));
}

void Shell::on_local_request(WebKitURISchemeRequest* request, gpointer self)
{
    auto* shell = static_cast<Shell*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    LocalResponse answer;
    if (shell->m_context->assets) {
        answer = resolve_local_request(*shell->m_context->assets, uri ? uri : "");
    } else {
        answer.status = 500;
        answer.content_type = "text/plain";
        std::string body = "no embedded files";
        answer.body.assign(body.begin(), body.end());
    }

    auto* body = new std::vector<uint8_t>(std::move(answer.body));
    auto bytes = adopt(g_bytes_new_with_free_func(body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, body));
    auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt_ref(webkit_uri_scheme_response_new(stream.get(), gint64(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    // Page scripts see the type only through the header.
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : shell->m_context->config.security.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace tamsy::webview::detail
