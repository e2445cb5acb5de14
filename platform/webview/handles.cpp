// The handles, the responder, plug-ins and the builder: thin values over the
// running shell. Each operation runs on the UI thread (carried over when
// called from a worker).

#include "platform/webview/responder_state.h"
#include "platform/webview/shell.h"
#include "platform/webview/webview.h"

#include <algorithm>

namespace tamsy::webview {

using detail::Shell;
using detail::View;

namespace {

std::string window_not_found(std::string_view label)
{
    return "window `" + std::string(label) + "` not found";
}

// Runs `act` on the labelled view on the UI thread, or fails naming the window.
template<typename R, typename F>
Outcome<R> with_view(Shell& shell, std::string_view label, F&& act)
{
    return shell.call_on_ui([&]() -> Outcome<R> {
        View* view = shell.find(label);
        if (!view)
            return unexpected(window_not_found(label));
        return act(*view);
    });
}

bool has_view(Shell& shell, std::string_view label)
{
    return shell.call_on_ui([&] { return shell.find(label) != nullptr; });
}

Monitor monitor_record(GdkMonitor* monitor)
{
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    if (scale < 1)
        scale = 1;
    Monitor record;
    if (const char* model = gdk_monitor_get_model(monitor))
        record.name = model;
    // GDK reports logical pixels; the physical ones are scale times as many.
    record.position = { int32_t(area.x) * scale, int32_t(area.y) * scale };
    record.size = { uint32_t(std::max(0, area.width)) * uint32_t(scale), uint32_t(std::max(0, area.height)) * uint32_t(scale) };
    record.scale_factor = scale;
    return record;
}

std::vector<Monitor> monitors_of(GdkDisplay* display)
{
    std::vector<Monitor> list;
    if (!display)
        return list;
    int count = gdk_display_get_n_monitors(display);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary)
        list.push_back(monitor_record(primary));
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor && monitor != primary)
            list.push_back(monitor_record(monitor));
    }
    return list;
}

Outcome<url::Url> current_address(Shell& shell, const std::string& label)
{
    return with_view<url::Url>(shell, label, [&](View& view) -> Outcome<url::Url> {
        const char* uri = webkit_web_view_get_uri(view.webview);
        if (!uri || !*uri)
            return unexpected("web view `" + label + "` shows no address");
        auto parsed = url::Url::parse(uri);
        if (!parsed)
            return unexpected(std::string(parsed.error().message()));
        return std::move(*parsed);
    });
}

Outcome<Ok> navigate_view(Shell& shell, const std::string& label, const url::Url& address)
{
    return with_view<Ok>(shell, label, [&](View& view) { return shell.navigate(view, address); });
}

} // namespace

// ---- WebView

WebView::WebView(std::shared_ptr<detail::Shell> shell, std::string label)
    : m_shell(std::move(shell))
    , m_label(std::move(label))
{
}

Outcome<url::Url> WebView::url() const { return current_address(*m_shell, m_label); }

Outcome<Ok> WebView::navigate(const url::Url& address) const { return navigate_view(*m_shell, m_label, address); }

Window WebView::window() const { return Window(m_shell, m_label); }

// ---- Window

Window::Window(std::shared_ptr<detail::Shell> shell, std::string label)
    : m_shell(std::move(shell))
    , m_label(std::move(label))
{
}

std::optional<WebView> Window::webview() const
{
    if (!has_view(*m_shell, m_label))
        return std::nullopt;
    return WebView(m_shell, m_label);
}

Outcome<url::Url> Window::url() const { return current_address(*m_shell, m_label); }

Outcome<Ok> Window::navigate(const url::Url& address) const { return navigate_view(*m_shell, m_label, address); }

Outcome<bool> Window::admits_remote_page(std::string_view command, const url::Url& address) const
{
    return with_view<bool>(*m_shell, m_label, [&](View& view) -> Outcome<bool> {
        return m_shell->admits_remote_page(view, command, address);
    });
}

Outcome<Ok> Window::set_title(std::string_view title) const
{
    return with_view<Ok>(*m_shell, m_label, [&](View& view) -> Outcome<Ok> {
        gtk_window_set_title(view.window, std::string(title).c_str());
        return Ok {};
    });
}

Outcome<Ok> Window::show() const
{
    return with_view<Ok>(*m_shell, m_label, [](View& view) -> Outcome<Ok> {
        gtk_widget_show_all(GTK_WIDGET(view.window));
        return Ok {};
    });
}

Outcome<Ok> Window::set_focus() const
{
    return with_view<Ok>(*m_shell, m_label, [](View& view) -> Outcome<Ok> {
        gtk_window_present(view.window);
        gtk_widget_grab_focus(GTK_WIDGET(view.webview));
        return Ok {};
    });
}

Outcome<std::optional<Monitor>> Window::current_monitor() const
{
    return with_view<std::optional<Monitor>>(*m_shell, m_label, [](View& view) -> Outcome<std::optional<Monitor>> {
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view.window));
        if (!surface)
            return std::optional<Monitor>();
        GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
        if (!monitor)
            return std::optional<Monitor>();
        return std::optional<Monitor>(monitor_record(monitor));
    });
}

Outcome<std::vector<Monitor>> Window::available_monitors() const
{
    return with_view<std::vector<Monitor>>(*m_shell, m_label, [](View& view) -> Outcome<std::vector<Monitor>> {
        return monitors_of(gtk_widget_get_display(GTK_WIDGET(view.window)));
    });
}

// ---- AppHandle

AppHandle::AppHandle(std::shared_ptr<detail::Shell> shell)
    : m_shell(std::move(shell))
{
}

std::optional<Window> AppHandle::get_window(std::string_view label) const
{
    if (!has_view(*m_shell, label))
        return std::nullopt;
    return Window(m_shell, std::string(label));
}

std::optional<WebView> AppHandle::get_webview(std::string_view label) const
{
    if (!has_view(*m_shell, label))
        return std::nullopt;
    return WebView(m_shell, std::string(label));
}

Outcome<Window> AppHandle::create_window(const WindowSettings& settings) const
{
    auto created = m_shell->call_on_ui([&] { return m_shell->create_window(settings); });
    if (!created)
        return unexpected(created.error());
    return Window(m_shell, std::move(*created));
}

Outcome<std::vector<Monitor>> AppHandle::available_monitors() const
{
    return m_shell->call_on_ui([&]() -> Outcome<std::vector<Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return unexpected(std::string("no display"));
        return monitors_of(display);
    });
}

// ---- Responder

void ResponderUiSide::send(bridge::ReplyKind kind, std::string_view body)
{
    std::string text = bridge::reply_text(id, kind, body);
    auto value = adopt_ref(jsc_value_new_string(js.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
}

Responder::Responder(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;

Responder::~Responder()
{
    if (m_state && !m_state->settled.load())
        reject_text("the command ended without an answer");
}

namespace {

void settle(Responder::State* state, bridge::ReplyKind kind, std::string body)
{
    if (!state || state->settled.exchange(true))
        return;
    auto ui = std::move(state->ui);
    if (!ui)
        return;
    // The reply and its script context belong to the UI thread, whichever
    // thread settles.
    auto* side = ui.release();
    tamsy::runtime::invoke_on_ui([side, kind, body = std::move(body)]() {
        std::unique_ptr<ResponderUiSide> owned(side);
        owned->send(kind, body);
    });
}

} // namespace

void Responder::resolve_json(std::string json) { settle(m_state.get(), bridge::ReplyKind::Resolve, std::move(json)); }

void Responder::reject_json(std::string json) { settle(m_state.get(), bridge::ReplyKind::RejectJson, std::move(json)); }

void Responder::reject_text(std::string_view text) { settle(m_state.get(), bridge::ReplyKind::RejectText, std::string(text)); }

// ---- Plugin

namespace {

bool valid_plugin_name(std::string_view name)
{
    if (name.empty() || name.front() == '-' || name.back() == '-')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

Plugin::Plugin(std::string name, NavigationHandler on_navigation)
    : m_name(std::move(name))
    , m_on_navigation(std::move(on_navigation))
{
}

Outcome<Plugin> Plugin::build(std::string name, NavigationHandler on_navigation)
{
    if (!valid_plugin_name(name))
        return unexpected("plugin name `" + name + "` must be lower-case letters, digits and inner hyphens");
    return Plugin(std::move(name), std::move(on_navigation));
}

// ---- Builder

struct Builder::Pending {
    std::vector<Plugin> plugins;
    SetupHook setup;
    CommandHandler handler;
};

Builder::Builder()
    : m_pending(std::make_unique<Pending>())
{
}

Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::plugin(Plugin plugin)
{
    m_pending->plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook)
{
    m_pending->setup = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler)
{
    m_pending->handler = std::move(handler);
    return *this;
}

Outcome<Ok> Builder::run(std::unique_ptr<Context> context) &&
{
    if (!context)
        return unexpected(std::string("no application context"));
    detail::prepare_engine_environment();
    // Before GTK starts, or GTK names the program after its executable: the
    // engine keeps the pages' data under this name, whatever the binary is
    // called.
    if (!context->package_info.package_name.empty())
        g_set_prgname(context->package_info.package_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return unexpected(std::string("failed to initialize GTK: cannot open the display"));
    auto pending = std::move(m_pending);
    auto shell = std::make_shared<Shell>(std::move(context), std::move(pending->plugins), std::move(pending->setup),
        std::move(pending->handler));
    return shell->run();
}

} // namespace tamsy::webview
