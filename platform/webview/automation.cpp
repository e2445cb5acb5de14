/*
 * Lets WebKit automation sessions run on a web context and answers their requests for web views.
 * Each started session gets the program's name and version and a create-web-view handler. The
 * handlers reach the shell only through a ShellLink, each connection holding its own heap copy of
 * the shared pointer. The first request is answered with the main view. Later requests create
 * windows labelled automation-1, automation-2 and so on, counted per session in object data.
 */
#include "platform/webview/automation.h"

#include "platform/base/webkit_ptr.h"
#include "platform/webview/shell.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace tamsy::webview::detail {

namespace {

using LinkData = std::shared_ptr<ShellLink>;

void free_link(gpointer data, GClosure*)
{
    // Deleting the connection's own copy drops just one reference to the link.
    delete static_cast<LinkData*>(data);
}

WebKitWebView* create_web_view(Shell& shell, WebKitAutomationSession* session)
{
    // The session's first browsing context is the main window that already
    // shows; it is handed over once.
    if (!g_object_get_data(G_OBJECT(session), "tamsy-main-handed")) {
        g_object_set_data(G_OBJECT(session), "tamsy-main-handed", GINT_TO_POINTER(1));
        if (View* main = shell.main_view())
            return main->webview;
    }
    // An unset key reads as 0, so the first created window is automation-1; the handed-over main
    // view does not advance the count.
    auto count = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(session), "tamsy-windows")) + 1;
    g_object_set_data(G_OBJECT(session), "tamsy-windows", GUINT_TO_POINTER(count));
    WindowSpec spec;
    spec.label = "automation-" + std::to_string(count);
    auto created = shell.create_window(spec);
    // A failed creation, or a window that cannot be found, gives the engine null.
    View* view = created ? shell.find(*created) : nullptr;
    return view ? view->webview : nullptr;
}

// The session lives on in the engine after the shell: it asks through the link.
WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer data)
{
    auto& link = *static_cast<LinkData*>(data);
    auto view = link->call([&](Shell& shell) { return create_web_view(shell, session); });
    // When the link's call returns no value, the engine also gets null.
    return view ? *view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto& link = *static_cast<LinkData*>(data);
    (void)link->call([&](Shell& shell) {
        auto info = glib::adopt(webkit_application_info_new());
        webkit_application_info_set_name(info.get(), g_get_prgname());
        const auto& version = shell.context().package_info.version;
        webkit_application_info_set_version(info.get(), guint64(version.major), guint64(version.minor),
            guint64(version.patch));
        webkit_automation_session_set_application_info(session, info.get());
        return true;
    });
    // Each session's connection gets its own LinkData, freed by free_link when that connection
    // goes.
    g_signal_connect_data(session, "create-web-view", G_CALLBACK(&on_create_web_view), new LinkData(link), &free_link,
        GConnectFlags(0));
}

} // namespace

bool automation_requested()
{
    const char* value = std::getenv("WEBKIT_INSPECTOR_SERVER");
    return value && *value;
}

void allow_automation(const std::shared_ptr<ShellLink>& link, WebKitWebContext* context)
{
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect_data(context, "automation-started", G_CALLBACK(&on_automation_started), new LinkData(link),
        &free_link, GConnectFlags(0));
}

} // namespace tamsy::webview::detail
