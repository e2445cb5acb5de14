#include "platform/webview/guards.h"

#include "platform/base/webkit_ptr.h"

#include <gtk/gtk.h>

#include <string_view>

namespace tamsy::webview::detail {

namespace {

gboolean cancel_before_destination(WebKitDownload* download, gchar*, gpointer)
{
    webkit_download_cancel(download);
    return TRUE; // the engine's own choice of a file never runs
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    // Should the cancellation not take at once, the destination is still
    // never chosen.
    g_signal_connect(download, "decide-destination", G_CALLBACK(&cancel_before_destination), nullptr);
    webkit_download_cancel(download);
}

// ---- File drops
//
// The engine asks for every form of a drag's data when the drag enters and
// hands the page nothing until all of it has come. A form that names files
// is held back, so the page never learns of the drag, and its drop is
// refused. Whether a drag names files is known only from its data: links
// dragged from other programs travel in the same forms.

enum class DragKind : int {
    Unknown = 0,
    Files,
    NoFiles,
};

constexpr const char* drag_kind_key = "tamsy-drag-kind";

DragKind drag_kind(GdkDragContext* context)
{
    return static_cast<DragKind>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(context), drag_kind_key)));
}

void set_drag_kind(GdkDragContext* context, DragKind kind)
{
    g_object_set_data(G_OBJECT(context), drag_kind_key, GINT_TO_POINTER(static_cast<int>(kind)));
}

bool names_a_file(std::string_view uri)
{
    while (!uri.empty() && g_ascii_isspace(uri.front()))
        uri.remove_prefix(1);
    return uri.size() >= 5 && g_ascii_strncasecmp(uri.data(), "file:", 5) == 0;
}

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }
GdkAtom netscape_url_atom() { return gdk_atom_intern_static_string("_NETSCAPE_URL"); }

// The forms in which a drag can name a file for the engine.
bool is_address_form(GdkAtom target)
{
    return target == uri_list_atom() || target == netscape_url_atom();
}

bool offers_addresses(GdkDragContext* context)
{
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (is_address_form(GDK_POINTER_TO_ATOM(target->data)))
            return true;
    }
    return false;
}

bool data_names_a_file(GtkSelectionData* data)
{
    GdkAtom target = gtk_selection_data_get_target(data);
    if (target == uri_list_atom()) {
        auto uris = glib::adopt(gtk_selection_data_get_uris(data));
        for (gchar** uri = uris.get(); uri && *uri; ++uri) {
            if (names_a_file(*uri))
                return true;
        }
        return false;
    }
    // "<address>\n<title>"
    const guchar* bytes = gtk_selection_data_get_data(data);
    int length = gtk_selection_data_get_length(data);
    if (!bytes || length <= 0)
        return false;
    std::string_view text(reinterpret_cast<const char*>(bytes), size_t(length));
    return names_a_file(text.substr(0, text.find('\n')));
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
    guint, gpointer)
{
    if (drag_kind(context) != DragKind::Files && is_address_form(gtk_selection_data_get_target(data)))
        set_drag_kind(context, data_names_a_file(data) ? DragKind::Files : DragKind::NoFiles);
    if (drag_kind(context) == DragKind::Files)
        g_signal_stop_emission_by_name(widget, "drag-data-received");
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    if (drag_kind(context) != DragKind::Files)
        return FALSE;
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    // A drop that comes before its addresses were read counts as files.
    bool files = drag_kind(context) == DragKind::Files
        || (drag_kind(context) == DragKind::Unknown && offers_addresses(context));
    if (!files)
        return FALSE;
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

gboolean answer_without_credential(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer)
{
    // Cancelling would fail the load instead of showing the server's answer;
    // a client certificate that is asked for is likewise not given.
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE; // the engine's dialog never runs
}

} // namespace

void refuse_downloads(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

bool is_download_response(WebKitResponsePolicyDecision* decision)
{
    if (!webkit_response_policy_decision_is_mime_type_supported(decision))
        return true;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (!headers)
        return false;
    char* disposition = nullptr;
    if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr))
        return false;
    auto owned = glib::adopt(disposition);
    return disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
}

void discard_file_drops(WebKitWebView* webview)
{
    // Connected before the engine's own handlers run (those are the class's).
    g_signal_connect(webview, "drag-data-received", G_CALLBACK(&on_drag_data_received), nullptr);
    g_signal_connect(webview, "drag-motion", G_CALLBACK(&on_drag_motion), nullptr);
    g_signal_connect(webview, "drag-drop", G_CALLBACK(&on_drag_drop), nullptr);
}

void refuse_authentication(WebKitWebView* webview)
{
    g_signal_connect(webview, "authenticate", G_CALLBACK(&answer_without_credential), nullptr);
}

void refuse_stored_credentials(WebKitWebContext* context)
{
    webkit_website_data_manager_set_persistent_credential_storage_enabled(
        webkit_web_context_get_website_data_manager(context), FALSE);
}

} // namespace tamsy::webview::detail
