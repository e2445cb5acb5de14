// The handles: labels and a link to the running shell. Each operation runs
// on the UI thread (carried over when called from a worker) and fails with a
// text once the window, or the application, is gone.

#include "platform/webview/shell.h"
#include "platform/webview/webview.h"

#include <algorithm>

namespace tamsy::webview {

using detail::Shell;
using detail::ShellLink;
using detail::View;

namespace {

std::string window_not_found(std::string_view label)
{
    return "window `" + std::string(label) + "` not found";
}

constexpr std::string_view application_ended = "the application has ended";

// Runs `act` with the shell on the UI thread, or fails.
template<typename R, typename F>
Outcome<R> with_shell(ShellLink& link, F&& act)
{
    // An empty result from the link means the call did not run, and is reported as the application
    // having ended; otherwise the action's own outcome, success or error, is passed on unchanged.
    auto result = link.call([&](Shell& shell) -> Outcome<R> { return act(shell); });
    if (!result)
        return unexpected(std::string(application_ended));
    return std::move(*result);
}

// Runs `act` on the labelled view on the UI thread, or fails naming the window.
template<typename R, typename F>
Outcome<R> with_view(ShellLink& link, std::string_view label, F&& act)
{
    return with_shell<R>(link, [&](Shell& shell) -> Outcome<R> {
        // The lookup and the action run in one call on the UI thread, so the view that was found
        // is the one acted on.
        View* view = shell.find(label);
        if (!view)
            return unexpected(window_not_found(label));
        return act(shell, *view);
    });
}

bool has_view(ShellLink& link, std::string_view label)
{
    auto found = with_shell<bool>(link, [&](Shell& shell) -> Outcome<bool> { return shell.find(label) != nullptr; });
    // An ended application counts as no view.
    return found && *found;
}

Monitor monitor_record(GdkMonitor* monitor)
{
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    // A scale below 1 is taken as 1, so the multiplications below never shrink or zero the sizes.
    if (scale < 1)
        scale = 1;
    Monitor record;
    if (const char* model = gdk_monitor_get_model(monitor))
        record.name = model;
    // GDK reports logical pixels; the physical ones are scale times as many.
    record.position = { int32_t(area.x) * scale, int32_t(area.y) * scale };
    // E.g. a 1920 by 1080 area at (1920, 0) with scale 2 gives a size of 3840 by 2160 at (3840,
    // 0); a negative width or height becomes 0.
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
    // The primary monitor, if any, comes first; the loop skips it so it is listed once, and keeps
    // the display's order for the rest.
    if (primary)
        list.push_back(monitor_record(primary));
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor && monitor != primary)
            list.push_back(monitor_record(monitor));
    }
    return list;
}

Outcome<url::Url> current_address(ShellLink& link, const std::string& label)
{
    return with_view<url::Url>(link, label, [&](Shell&, View& view) -> Outcome<url::Url> {
        const char* uri = webkit_web_view_get_uri(view.webview);
        // A view with no address, or an empty one, is an error naming the view rather than an
        // empty address.
        if (!uri || !*uri)
            return unexpected("web view `" + label + "` shows no address");
        auto parsed = url::Url::parse(uri);
        // A parse failure passes the parser's message on as the error text.
        if (!parsed)
            return unexpected(std::string(parsed.error().message()));
        return std::move(*parsed);
    });
}

Outcome<Ok> navigate_view(ShellLink& link, const std::string& label, const url::Url& address)
{
    return with_view<Ok>(link, label, [&](Shell& shell, View& view) { return shell.navigate(view, address); });
}

} // namespace

// ---- WebView

WebView::WebView(std::shared_ptr<ShellLink> link, std::string label)
    : m_link(std::move(link))
    , m_label(std::move(label))
{
}

// The address is read from the view at each call, not kept in the handle.
Outcome<url::Url> WebView::url() const { return current_address(*m_link, m_label); }

Outcome<Ok> WebView::navigate(const url::Url& address) const { return navigate_view(*m_link, m_label, address); }

// The window shares this view's link and label; nothing is checked until one of its operations
// runs.
Window WebView::window() const { return Window(m_link, m_label); }

// ---- Window

Window::Window(std::shared_ptr<ShellLink> link, std::string label)
    : m_link(std::move(link))
    , m_label(std::move(label))
{
}

std::optional<WebView> Window::webview() const
{
    // The check holds only at this moment: if the window closes later, the returned view's
    // operations fail with "not found".
    if (!has_view(*m_link, m_label))
        return std::nullopt;
    return WebView(m_link, m_label);
}

Outcome<url::Url> Window::url() const { return current_address(*m_link, m_label); }

Outcome<Ok> Window::navigate(const url::Url& address) const { return navigate_view(*m_link, m_label, address); }

Outcome<bool> Window::admits_remote_page(std::string_view command, const url::Url& address) const
{
    return with_view<bool>(*m_link, m_label, [&](Shell& shell, View& view) -> Outcome<bool> {
        return shell.admits_remote_page(view, command, address);
    });
}

Outcome<Ok> Window::set_title(std::string_view title) const
{
    return with_view<Ok>(*m_link, m_label, [&](Shell&, View& view) -> Outcome<Ok> {
        // Copied because GTK needs a null-terminated string, which a string_view need not be.
        gtk_window_set_title(view.window, std::string(title).c_str());
        return Ok {};
    });
}

Outcome<Ok> Window::show() const
{
    return with_view<Ok>(*m_link, m_label, [](Shell&, View& view) -> Outcome<Ok> {
        gtk_widget_show_all(GTK_WIDGET(view.window));
        return Ok {};
    });
}

Outcome<Ok> Window::set_focus() const
{
    return with_view<Ok>(*m_link, m_label, [](Shell&, View& view) -> Outcome<Ok> {
        // Presents the window, then gives keyboard focus to the web view inside it.
        gtk_window_present(view.window);
        gtk_widget_grab_focus(GTK_WIDGET(view.webview));
        return Ok {};
    });
}

Outcome<std::optional<Monitor>> Window::current_monitor() const
{
    return with_view<std::optional<Monitor>>(*m_link, m_label, [](Shell&, View& view) -> Outcome<std::optional<Monitor>> {
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view.window));
        // When no surface or no monitor is found, the answer is an empty optional, not an error.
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
    return with_view<std::vector<Monitor>>(*m_link, m_label, [](Shell&, View& view) -> Outcome<std::vector<Monitor>> {
        // Lists the monitors of the display the window is on, primary first.
        return monitors_of(gtk_widget_get_display(GTK_WIDGET(view.window)));
    });
}

// ---- AppHandle

AppHandle::AppHandle(std::shared_ptr<ShellLink> link)
    : m_link(std::move(link))
{
}

std::optional<Window> AppHandle::get_window(std::string_view label) const
{
    // Returns a handle only for a label that exists now; an ended application also gives no
    // handle.
    if (!has_view(*m_link, label))
        return std::nullopt;
    return Window(m_link, std::string(label));
}

std::optional<WebView> AppHandle::get_webview(std::string_view label) const
{
    if (!has_view(*m_link, label))
        return std::nullopt;
    return WebView(m_link, std::string(label));
}

Outcome<Window> AppHandle::create_window(const WindowSettings& settings) const
{
    // The handle carries the label the shell returns for the new window; a failure to create it
    // passes the shell's text on.
    auto created = with_shell<std::string>(*m_link, [&](Shell& shell) {
        return shell.create_window(detail::window_spec(settings));
    });
    if (!created)
        return unexpected(created.error());
    return Window(m_link, std::move(*created));
}

Outcome<std::vector<Monitor>> AppHandle::available_monitors() const
{
    return with_shell<std::vector<Monitor>>(*m_link, [&](Shell&) -> Outcome<std::vector<Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        // Unlike a window's list, this uses the default display and fails with "no display" when
        // there is none.
        if (!display)
            return unexpected(std::string("no display"));
        return monitors_of(display);
    });
}

} // namespace tamsy::webview
